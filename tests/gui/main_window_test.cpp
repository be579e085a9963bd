#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/embedded.h"
#include "platform/services.h"
#include "shell/main_window.h"
#include "temp_dir.h"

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
