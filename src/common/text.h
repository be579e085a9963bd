#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavri {

// The text with leading and trailing Unicode White_Space characters removed. Invalid UTF-8 is
// never white space, so trimming stops at it.
std::string_view trimmed(std::string_view text);

// True when the text is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// Number of Unicode scalar values in well-formed UTF-8; each ill-formed sequence counts as one.
std::size_t count_scalar_values(std::string_view text);

// Replaces every ill-formed UTF-8 sequence (maximal subpart) with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace kavri
