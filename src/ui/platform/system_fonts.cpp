#include "ui/platform/system_fonts.h"

#include <stb/stb_truetype.h>

#include <utility>

namespace kavri::platform {

MappedFile::~MappedFile() {
    release();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedFile::release() {
    if (data_ != nullptr) unmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool font_face_has_glyph(std::span<const unsigned char> bytes, int index, char32_t code_point) {
    // The smallest font directory plus one table record.
    if (bytes.size() < 28 || index < 0) return false;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), index);
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return false;
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, bytes.data(), offset) == 0) return false;
    return stbtt_FindGlyphIndex(&info, static_cast<int>(code_point)) != 0;
}

}  // namespace kavri::platform
