#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace kavri::platform {

// One face of a font file: collections (.ttc) hold several.
struct FontFace {
    std::filesystem::path path;
    int index = 0;
};

// A system font with an outline glyph for `code_point`, or nothing when no installed font has
// one: fontconfig's best match by coverage on Linux, the system and per-user font folders on
// Windows (each font's character map is checked).
std::optional<FontFace> find_font_with_glyph(char32_t code_point);

// A whole file mapped read-only into memory: the pages of a large font that are never read cost
// no memory.
class MappedFile {
  public:
    // An empty mapping when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const unsigned char> bytes() const { return {data_, size_}; }
    bool empty() const { return size_ == 0; }

  private:
    void release();
    // Gives a mapping back to the system (each platform's own call).
    static void unmap(const unsigned char* data, std::size_t size);

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Whether face `index` of the font in `bytes` maps `code_point` to a glyph.
bool font_face_has_glyph(std::span<const unsigned char> bytes, int index, char32_t code_point);

}  // namespace kavri::platform
