#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "logic/common/secret_bytes.h"

namespace kavri::platform {

// One face of a font file: collections (.ttc) hold several.
struct FontFace {
    std::filesystem::path path;
    int index = 0;
};

// A system font with an outline glyph for `code_point`, or nothing when no installed font has
// one: fontconfig's best match by coverage on Linux, the system and per-user font folders on
// Windows (every font's character maps are read on the first look-up, later ones search them).
std::optional<FontFace> find_font_with_glyph(char32_t code_point);

// Font files larger than this are passed over: the largest fonts with whole scripts (CJK
// collections) stay well below it.
inline constexpr std::size_t kMaxFontFileSize = std::size_t{64} << 20;

// The whole content of a font file, read into memory (a file that is changed or cut short later
// cannot reach the program) by the program's bounded file read. Nothing when it is not a regular
// file, cannot be read, is empty or is larger than kMaxFontFileSize. Never waits on a pipe or
// device put in its place.
std::optional<SecretBytes> read_font_file(const std::filesystem::path& path);

// One face of a font in memory, opened by FreeType, which reads damaged and hostile font files
// safely. The bytes must outlive it.
class OpenFace {
  public:
    // Nothing when FreeType cannot open face `index` of `bytes` or it has no Unicode character
    // map.
    static std::unique_ptr<OpenFace> open(std::span<const unsigned char> bytes, int index);
    ~OpenFace();
    OpenFace(const OpenFace&) = delete;
    OpenFace& operator=(const OpenFace&) = delete;

    // Whether the character map maps `code_point` to a glyph.
    bool has_glyph(char32_t code_point) const;
    // How many faces the file holds (1 unless it is a collection).
    int face_count() const;
    // The designed (unhinted, unrounded) advance of the glyph of `code_point`, in pixels, for a
    // face sized so that its ascender to descender spans `pixel_height`; 0 without a glyph.
    float design_advance(char32_t code_point, float pixel_height) const;

  private:
    struct Handles;
    explicit OpenFace(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

// Code points as sorted, disjoint, inclusive ranges.
using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;

bool ranges_contain(const CodePointRanges& ranges, char32_t code_point);

// Copies the bytes of a file from `offset` on into `buffer`; returns how many it copied (fewer
// at the end of the file, none on failure).
using ReadAt = std::function<std::size_t(std::size_t offset, std::span<unsigned char> buffer)>;

// The code points each face of a font file maps to glyphs, one list per face, read through
// `read_at` from a file of `size` bytes: FreeType reads only the tables it needs. Empty when
// FreeType cannot open the file; a face it cannot open has no code points.
std::vector<CodePointRanges> font_file_coverage(std::size_t size, const ReadAt& read_at);

// Whether face `index` of the font in `bytes` maps `code_point` to a glyph.
bool font_face_has_glyph(std::span<const unsigned char> bytes, int index, char32_t code_point);

}  // namespace kavri::platform
