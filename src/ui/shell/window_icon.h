#pragma once

#include <array>
#include <span>
#include <vector>

#include "logic/common/result.h"

namespace kavri {

// An 8-bit RGBA image, rows top to bottom, no padding.
struct RgbaImage {
    std::vector<unsigned char> pixels;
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
