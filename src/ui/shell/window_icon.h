#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "logic/common/result.h"

namespace kavri {

// Pixel bytes with one owner: the program's own, or a decoder's buffer taken over as it is. Taking
// the decoder's buffer spares a copy of the whole image, whose fresh pages cost more to touch at
// start-up than the copying itself.
class PixelBytes {
  public:
    PixelBytes() = default;
    explicit PixelBytes(std::vector<unsigned char> bytes) : own_(std::move(bytes)) {}
    // Takes `size` bytes at `data`, which `release` frees.
    PixelBytes(unsigned char* data, std::size_t size, void (*release)(void*))
        : taken_(data, release), taken_size_(size) {}

    const unsigned char* data() const { return taken_ ? taken_.get() : own_.data(); }
    std::size_t size() const { return taken_ ? taken_size_ : own_.size(); }
    const unsigned char& operator[](std::size_t i) const { return data()[i]; }

  private:
    // One of the two holds the bytes; a moved-from value holds none.
    std::vector<unsigned char> own_;
    std::unique_ptr<unsigned char, void (*)(void*)> taken_{nullptr, nullptr};
    std::size_t taken_size_ = 0;
};

// An 8-bit RGBA image, rows top to bottom, no padding.
struct RgbaImage {
    PixelBytes pixels;
    int width = 0;
    int height = 0;
};

// Decodes PNG bytes; the error text is the decoder's description.
Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> png);

// The icon sizes desktops ask for, in pixels.
inline constexpr std::array<int, 7> kWindowIconSizes = {16, 24, 32, 48, 64, 128, 256};

// The logo at every size of kWindowIconSizes, each scaled once from the full image by averaging
// the pixels it covers. The full-size pixels are released before this returns.
std::vector<RgbaImage> window_icons(RgbaImage&& logo);

}  // namespace kavri
