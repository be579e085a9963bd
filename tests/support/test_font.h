#pragma once

#include <span>
#include <vector>

namespace kavri::testing {

// A minimal TrueType font with one glyph, a filled square, for each of `code_points` (mapped
// through a format 12 character map, so code points beyond U+FFFF work too) and nothing else:
// the fixture for fallback fonts when the machine has no font that covers a script.
std::vector<unsigned char> make_test_font(std::span<const char32_t> code_points);

}  // namespace kavri::testing
