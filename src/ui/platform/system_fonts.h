#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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

// A font file held open for reading in parts. Only a regular file within kMaxFontFileSize
// opens; the open never waits on a pipe or device put in its place. Being open, the file stays
// readable when a font package update replaces it.
class FontFile {
  public:
    static std::unique_ptr<FontFile> open(const std::filesystem::path& path);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The size it had when opened.
    std::size_t size() const { return size_; }
    // Whether its size and modification time are still those it was opened with.
    bool unchanged() const;
    // Copies its bytes from `offset` on into `buffer`; how many it copied (fewer at the end of
    // the file, none on failure).
    std::size_t read_at(std::size_t offset, std::span<unsigned char> buffer) const;

  private:
    struct Handle;
    FontFile(std::unique_ptr<Handle> handle, std::size_t size);
    std::unique_ptr<Handle> handle_;
    std::size_t size_;
};

// A fallback font as the rasteriser reads it: a buffer as long as the file in which only the
// pages FreeType has read so far hold the file's bytes (the rest is zero and takes no memory).
// A CJK font of megabytes costs the tables FreeType opens it with and the glyphs drawn from it.
// FreeType reads every part through this object first (opening the face, each glyph the
// rasteriser will load, and the reference glyphs its auto-hinter measures), so that the
// rasteriser, reading the buffer in memory, finds everything it reads already there.
class PagedFont {
  public:
    // Nothing when the file does not open (FontFile::open) or FreeType cannot open its face
    // `index` with a Unicode character map.
    static std::unique_ptr<PagedFont> open(const std::filesystem::path& path, int index);
    ~PagedFont();
    PagedFont(const PagedFont&) = delete;
    PagedFont& operator=(const PagedFont&) = delete;

    std::span<const unsigned char> bytes() const { return {pages_, size_}; }
    // Reads what drawing the glyphs of `code_points` needs, loading each as the rasteriser does
    // (no bitmaps, light hinting). False when the file was changed since it was opened (nothing
    // more is read from it then) or could not be read.
    bool read_glyphs(std::span<const char32_t> code_points);
    // How many bytes of the file are in memory.
    std::size_t bytes_read() const;

  private:
    PagedFont(std::unique_ptr<FontFile> file, int index);
    bool fill(std::size_t offset, std::size_t count);
    bool read_through(std::span<const char32_t> code_points);

    std::unique_ptr<FontFile> file_;
    int index_;
    std::size_t size_;
    unsigned char* pages_;
    std::vector<bool> filled_;  // per page
    bool failed_ = false;
};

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

// Memory of `size` bytes that reads as zero and takes none until written to; nothing when the
// system has none. (Of the platform.)
unsigned char* reserve_zero_pages(std::size_t size);
void release_zero_pages(unsigned char* pages, std::size_t size);

// Whether face `index` of the font in `bytes` maps `code_point` to a glyph.
bool font_face_has_glyph(std::span<const unsigned char> bytes, int index, char32_t code_point);

}  // namespace kavri::platform
