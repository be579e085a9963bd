#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "ui/platform/embedded.h"
#include "ui/platform/services.h"
#include "ui/shell/main_window.h"
#include "ui/shell/window_icon.h"

namespace kavri::testing {
namespace {

TEST(MainWindowTest, InitialSizeShrinksToTheLargestMonitorOnly) {
    struct Case {
        std::vector<WorkArea> monitors;
        WindowSize expected;
    };
    const std::vector<Case> cases{
        {{}, {900, 880}},
        {{{1920, 1040}}, {900, 880}},
        {{{900, 880}}, {900, 880}},
        {{{1366, 728}}, {900, 728}},
        {{{800, 1200}}, {800, 880}},
        // The largest monitor decides, not the first one.
        {{{640, 480}, {1920, 1040}}, {900, 880}},
        {{{1024, 700}, {640, 480}}, {900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monitors.size());
        EXPECT_EQ(clamp_to_largest_monitor({900, 880}, c.monitors), c.expected);
    }
}

// Windows 10 and 11 frames: 8 px borders and a 31 px title bar at 100 %, 1.5 and 2 times that at
// 150 % and 200 %; an X window manager's frame; no frame (X without a window manager).
constexpr FrameExtents kFrame100{8, 31, 8, 8};
constexpr FrameExtents kFrame150{12, 46, 12, 12};
constexpr FrameExtents kFrame200{16, 62, 16, 16};
constexpr FrameExtents kOpenboxFrame{1, 22, 1, 5};

TEST(MainWindowTest, OuterFrameFitsTheWorkAreaAndKeepsTheSizeWhereItFits) {
    struct Case {
        const char* name;
        ScreenRect area;
        FrameExtents frame;
        float scale;
        WindowSize expected;
    };
    const Case cases[] = {
        {"full HD with a task bar", {0, 0, 1920, 1040}, kFrame100, 1.0f, {900, 880}},
        {"exactly the frame's size", {0, 0, 916, 919}, kFrame100, 1.0f, {900, 880}},
        {"one pixel short each way", {0, 0, 915, 918}, kFrame100, 1.0f, {899, 879}},
        {"1366 x 768 laptop, task bar", {0, 0, 1366, 728}, kFrame100, 1.0f, {900, 689}},
        {"1366 x 768 under openbox", {0, 0, 1366, 768}, kOpenboxFrame, 1.0f, {900, 741}},
        {"1366 x 768 without a frame", {0, 0, 1366, 768}, {}, 1.0f, {900, 768}},
        {"150 % on 1600 x 1200", {0, 0, 1600, 1140}, kFrame150, 1.5f, {1350, 1082}},
        {"150 % where it fits", {0, 0, 2560, 1400}, kFrame150, 1.5f, {1350, 1320}},
        {"200 % on a 4K monitor", {0, 0, 3840, 2080}, kFrame200, 2.0f, {1800, 1760}},
        {"125 %, rounded to pixels", {0, 0, 1920, 1040}, {10, 39, 10, 10}, 1.25f, {1125, 991}},
        {"110 %, rounded to pixels", {0, 0, 1920, 1200}, kFrame100, 1.1f, {990, 968}},
        {"portrait monitor", {1920, 0, 800, 1240}, kFrame100, 1.0f, {784, 880}},
        {"second monitor left of the first", {-1366, 0, 1366, 728}, kFrame100, 1.0f, {900, 689}},
        {"unknown work area", {0, 0, 0, 0}, kFrame100, 2.0f, {1800, 1760}},
        {"frame larger than the area", {0, 0, 20, 30}, kFrame100, 1.0f, {4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowSize size = fit_frame_to_work_area({900, 880}, c.scale, c.frame, c.area);
        EXPECT_EQ(size, c.expected);
        if (c.area.width > 0 && size.height > 1) {
            EXPECT_LE(c.frame.left + size.width + c.frame.right, c.area.width);
            EXPECT_LE(c.frame.top + size.height + c.frame.bottom, c.area.height);
        }
    }
}

TEST(MainWindowTest, FrameIsMovedOntoTheWorkAreaOnlyWhenItSticksOut) {
    struct Case {
        const char* name;
        ScreenPoint client_pos;
        WindowSize client;
        ScreenRect area;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 80}, {900, 600}, {0, 0, 1920, 1040}, {100, 80}},
        {"touching every edge stays", {8, 31}, {900, 689}, {0, 0, 916, 728}, {8, 31}},
        {"bottom under the task bar", {26, 57}, {900, 689}, {0, 0, 1366, 728}, {26, 31}},
        {"title bar above the screen", {40, 0}, {900, 600}, {0, 0, 1366, 728}, {40, 31}},
        {"task bar at the top", {0, 10}, {900, 600}, {0, 40, 1366, 728}, {8, 71}},
        {"right edge off a monitor on the left",
         {-600, 100},
         {900, 600},
         {-1366, 0, 1366, 728},
         {-908, 100}},
        {"wider than the area: left edge first", {300, 31}, {1000, 600}, {0, 0, 800, 728}, {8, 31}},
        {"unknown work area", {-5000, 9000}, {900, 880}, {0, 0, 0, 0}, {-5000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keep_frame_on_work_area(c.client_pos, c.client, kFrame100, c.area), c.expected);
    }
}

TEST(MainWindowTest, EmbeddedLogoDecodesToOpaqueRgba) {
    const Result<RgbaImage> logo = decode_png_rgba(embedded::app_logo_png());
    ASSERT_TRUE(logo) << logo.error().message();
    EXPECT_EQ(logo->width, 1254);
    EXPECT_EQ(logo->height, 1254);
    ASSERT_EQ(logo->pixels.size(), 6'290'064u);
    bool opaque = true;
    for (std::size_t i = 3; i < logo->pixels.size(); i += 4)
        opaque = opaque && logo->pixels[i] == 255;
    EXPECT_TRUE(opaque);
}

TEST(MainWindowTest, DamagedLogoReportsTheDecoderError) {
    std::vector<unsigned char> damaged(embedded::app_logo_png().begin(),
                                       embedded::app_logo_png().begin() + 64);
    const Result<RgbaImage> logo = decode_png_rgba(damaged);
    ASSERT_FALSE(logo);
    EXPECT_FALSE(logo.error().message().empty());
}

// The window gets the logo at each size desktops use, and the full-size pixels are let go.
TEST(MainWindowTest, WindowIconsAtEveryDesktopSizeFromTheLogo) {
    Result<RgbaImage> logo = decode_png_rgba(embedded::app_logo_png());
    ASSERT_TRUE(logo) << logo.error().message();
    const std::vector<RgbaImage> icons = window_icons(std::move(*logo));
    EXPECT_EQ(logo->pixels.size(), 0u);
    EXPECT_EQ(logo->pixels.data(), nullptr);
    ASSERT_EQ(icons.size(), 7u);
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (std::size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(icons[i].width, sizes[i]);
        EXPECT_EQ(icons[i].height, sizes[i]);
        ASSERT_EQ(icons[i].pixels.size(), static_cast<std::size_t>(sizes[i] * sizes[i] * 4));
        for (std::size_t p = 3; p < icons[i].pixels.size(); p += 4) {
            ASSERT_EQ(icons[i].pixels[p], 255) << "pixel " << p / 4;
        }
    }
}

// Each icon pixel is the average of the logo pixels it covers, weighted by how much of each it
// covers; a transparent pixel lends no colour.
TEST(MainWindowTest, WindowIconPixelsAverageWhatTheyCover) {
    using Px = std::array<int, 4>;
    // 96 x 96: columns 0-39 `left`, the rest `right`. In the 32-pixel icon, pixel 13 covers
    // logo columns 39-41, one left and two right.
    const auto split = [](Px left, Px right) {
        RgbaImage image;
        image.width = image.height = 96;
        std::vector<unsigned char> bytes;
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                for (const int v : x < 40 ? left : right) {
                    bytes.push_back(static_cast<unsigned char>(v));
                }
            }
        }
        image.pixels = PixelBytes(std::move(bytes));
        return image;
    };
    const auto pixel = [](const RgbaImage& image, int x, int y) {
        const auto* p = &image.pixels[static_cast<std::size_t>((y * image.width + x) * 4)];
        return Px{p[0], p[1], p[2], p[3]};
    };
    struct Case {
        const char* name;
        Px left, right;
        Px right_edge, straddling;
    };
    const Case cases[] = {
        {"one colour",
         {10, 200, 30, 255},
         {10, 200, 30, 255},
         {10, 200, 30, 255},
         {10, 200, 30, 255}},
        {"two colours", {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {85, 0, 170, 255}},
        {"transparent right", {255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RgbaImage> icons = window_icons(split(c.left, c.right));
        ASSERT_EQ(icons.size(), 7u);
        for (const RgbaImage& icon : icons) {
            SCOPED_TRACE(icon.width);
            EXPECT_EQ(pixel(icon, 0, 0), c.left);
            EXPECT_EQ(pixel(icon, icon.width - 1, icon.height - 1), c.right_edge);
        }
        EXPECT_EQ(pixel(icons[2], 12, 5), c.left);
        EXPECT_EQ(pixel(icons[2], 13, 5), c.straddling);
        EXPECT_EQ(pixel(icons[2], 14, 5), c.right_edge);
    }
}

// The browser hand-off runs whatever "xdg-open" is first on PATH with the URL as its only argument.
TEST(NativeServicesTest, OpenUrlPassesTheUrlToXdgOpenWithoutAShell) {
    TempDir bin;
    const std::filesystem::path record = bin / "arguments";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '"
               << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    ScopedEnv path("PATH",
                   bin.path().string() + ":" + (old_path != nullptr ? old_path : "/usr/bin"));

    const std::string url = "https://docs.example/a b;$(touch pwned)&x=1#frag";
    platform::native_services().open_url(url);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(record));
    EXPECT_EQ(read_file(record), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
}  // namespace kavri::testing
