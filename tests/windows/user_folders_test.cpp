/*
 * Checks how output folders and the settings file are resolved on Windows. The first test is a
 * pure table check on path strings, while the other two share a fixture that builds a profile path
 * inside a temporary folder and point the environment variables at it. Those overrides are scoped,
 * so they must stay alive across the calls being checked.
 */
#include <gtest/gtest.h>

#include "logic/csr/csr_form.h"
#include "logic/platform/paths.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"

namespace kavri {
namespace {

TEST(WindowsRules, AbsoluteOutputFolderFollowsWindowsMeaning) {
    struct Case {
        const char* text;
        bool absolute;
    };
    // An absolute path needs both a drive or share and a root. "C:Keys" depends on the current
    // folder of drive C, and "\\Keys" on the current drive, so both count as relative.
    const Case cases[] = {
        {"C:\\Keys", true},
        {"c:/Keys", true},
        {"\\\\server\\share\\keys", true},
        {"\\\\?\\C:\\Keys", true},
        {"C:Keys", false},
        {"\\Keys", false},
        {"/Keys", false},
        {"Keys", false},
        {"C:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_absolute_windows_path(c.text), c.absolute);
        EXPECT_EQ(is_absolute_output_dir(c.text), c.absolute);
    }
}

// A user whose folders carry non-ASCII names, as in C:\Users\Åsa.
class NonAsciiUser : public ::testing::Test {
  protected:
    // Declaration order matters: profile_ is built from root_, and profile_text_ from profile_.
    testing::TempDir root_;
    std::filesystem::path profile_ = root_ / L"\u00C5sa";
    std::string profile_text_ = platform::display_path(profile_);
    testing::ScopedEnv home_{"HOME", std::nullopt};
};

TEST_F(NonAsciiUser, DefaultOutputFolderIsDocumentsUnderTheProfile) {
    testing::ScopedEnv profile("USERPROFILE", profile_text_);
    std::filesystem::create_directories(profile_);
    // Documents does not exist yet, so the profile folder itself is the expected fallback.
    EXPECT_EQ(default_output_dir(), profile_text_);
    std::filesystem::create_directories(profile_ / "Documents");
    EXPECT_EQ(default_output_dir(), profile_text_ + "\\Documents");
    EXPECT_TRUE(is_absolute_output_dir(default_output_dir()));
}

TEST_F(NonAsciiUser, SettingsRoundTripUnderRoamingAppData) {
    const auto key = profile_ / "Documents" / L"nyckel-\u00E5\u00E4\u00F6.key";
    for (const bool via_appdata : {true, false}) {
        SCOPED_TRACE(via_appdata ? "APPDATA set" : "APPDATA derived from USERPROFILE");
        testing::ScopedEnv profile("USERPROFILE", profile_text_);
        testing::ScopedEnv appdata(
            "APPDATA",
            via_appdata ? std::optional<std::string>(profile_text_ + "\\Roaming") : std::nullopt);
        const auto expected_dir =
            via_appdata ? profile_ / "Roaming" : profile_ / "AppData" / "Roaming";
        EXPECT_EQ(platform::display_path(config_file_path()),
                  platform::display_path(expected_dir / "Kavri CSR Assistant" / "config.json"));

        // The test never creates expected_dir, so saving has to create the missing folders.
        ASSERT_TRUE(save_app_config(AppConfig{key}));
        const auto file = testing::read_file(expected_dir / "Kavri CSR Assistant" / "config.json");
        EXPECT_NE(file.find("\\\\nyckel-\xC3\xA5\xC3\xA4\xC3\xB6.key\""), std::string::npos)
            << file;
        const auto loaded = load_app_config();
        ASSERT_TRUE(loaded) << loaded.error().full_chain();
        ASSERT_TRUE(loaded->last_private_key_path.has_value());
        EXPECT_EQ(platform::display_path(*loaded->last_private_key_path),
                  platform::display_path(key));
    }
}

}  // namespace
}  // namespace kavri
