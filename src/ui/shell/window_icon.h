#pragma once

#include <array>
#include <vector>

#include "ui/shell/main_window.h"

namespace kavri {

// The icon sizes desktops ask for, in pixels.
inline constexpr std::array<int, 7> kWindowIconSizes = {16, 24, 32, 48, 64, 128, 256};

// The logo at every size of kWindowIconSizes, each scaled once from the full image by averaging
// the pixels it covers. The full-size pixels are released before this returns.
std::vector<RgbaImage> window_icons(RgbaImage&& logo);

}  // namespace kavri
