#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app.h"

namespace kavri {

inline constexpr const char* kAppName = "Kavri CSR Assistant";
inline constexpr int kInitialWidth = 900;
inline constexpr int kInitialHeight = 880;

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The usable area of one monitor, in points.
struct WorkArea {
    int width = 0;
    int height = 0;
};

// The initial size, reduced to fit the largest monitor's work area when it is larger.
WindowSize clamp_to_largest_monitor(WindowSize wanted, std::span<const WorkArea> monitors);

// An 8-bit RGBA image, rows top to bottom, no padding.
struct RgbaImage {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// Decodes PNG bytes; the error text is the decoder's description.
Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> png);

// Installs the look (palette, widget colours, fonts) into the current context and builds the
// start state.
KavriCsrApp create_app();

// Opens the main window and runs frames until it is closed; returns the process exit status.
int run_main_window();

}  // namespace kavri
