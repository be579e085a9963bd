#pragma once

#include <span>
#include <vector>

namespace kavri::testing {

// A minimal TrueType font with one glyph, a filled square, for each of `code_points` (mapped
// through a format 12 character map, so code points beyond U+FFFF work too) and nothing else:
// the fixture for fallback fonts when the machine has no font that covers a script.
std::vector<unsigned char> make_test_font(std::span<const char32_t> code_points);

// The same font with a second Unicode character map record after the sound one, whose subtable
// offset (0x7FFFFFF0) lies far beyond the end of the file: a reader that trusts the last record
// reads wild memory, one that checks offsets keeps to the sound map.
std::vector<unsigned char> make_damaged_test_font(std::span<const char32_t> code_points);

}  // namespace kavri::testing
