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

// Text from outside (a file name, a certificate's name) made fit to show on one line: as
// utf8_lossy, and every control character (C0, DEL, C1), line or paragraph separator and
// bidirectional formatting character (which could break the line, or reorder or hide what
// follows) becomes U+FFFD as well.
std::string printable(std::string_view text);

}  // namespace kavri
