/*
 * Runs the request and keystore naming code over folder and file names beyond ASCII and checks
 * that the files on disk and the remembered paths keep each name unchanged. One test sends a
 * filled form through the app's generate action. The other asks the keystore helpers for names
 * derived from a key path. Both loop over the same name table, with a fresh folder for each entry
 * so that no run sees another's files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logic/keystore/keystore.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "ui/csr/csr_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;

// Folder and prefix names whose characters the ANSI code page cannot hold, or only some of:
// Swedish letters, Greek, Japanese, and one character outside the Basic Multilingual Plane.
struct NonAsciiName {
    const wchar_t* folder;
    const wchar_t* prefix;
};
constexpr NonAsciiName kNames[] = {
    {L"\u00C5sa \u00D6berg", L"f\u00F6retag-\u00E5sa-ab"},
    {L"\u0395\u03BB\u03BB\u03AC\u03C2", L"\u0395\u03BB\u03BB\u03AC\u03C2"},
    {L"\u6771\u4EAC", L"\u6771\u4EAC-\xD842\xDF9F"},
};

// The form takes narrow text, so the wide table entry goes through the same UTF-8 conversion that
// the app uses for display.
std::string text(const wchar_t* wide) {
    return platform::display_path(fs::path(wide));
}

TEST(WindowsNaming, RequestFilesCarryThePrefixAsTyped) {
    for (const auto& name : kNames) {
        SCOPED_TRACE(text(name.prefix));
        testing::ScopedHome home;
        const fs::path folder = home.path() / name.folder / L"Documents";
        KavriCsrApp app = KavriCsrApp::new_app();
        testing::fill_valid_csr_form(app.csr_form, "correct horse", platform::display_path(folder));
        app.csr_form.file_prefix = text(name.prefix);
        generate_key_and_csr(app);
        ASSERT_TRUE(app.last_generation.has_value()) << app.csr_status.text;

        const std::wstring prefix = name.prefix;
        // Comparing native() strings checks every wide character and separator; comparing paths
        // would treat a slash and a backslash as equal.
        EXPECT_EQ(app.last_generation->key_path.native(), (folder / (prefix + L".key")).native());
        EXPECT_EQ(app.last_generation->csr_path.native(), (folder / (prefix + L".csr")).native());
        EXPECT_TRUE(fs::is_regular_file(folder / (prefix + L".key")));
        EXPECT_TRUE(fs::is_regular_file(folder / (prefix + L".csr")));
        // Nothing else appeared beside them, such as a name squeezed through the code page.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
        EXPECT_EQ(app.keystore_key_path, platform::display_path(folder / (prefix + L".key")));
        ASSERT_TRUE(app.config.last_private_key_path.has_value());
        EXPECT_EQ(app.config.last_private_key_path->native(),
                  (folder / (prefix + L".key")).native());
    }
}

TEST(WindowsNaming, KeystoreNameAndFriendlyNameFollowTheKeyStem) {
    for (const auto& name : kNames) {
        SCOPED_TRACE(text(name.prefix));
        testing::TempDir dir;
        const fs::path folder = dir / name.folder;
        fs::create_directories(folder);
        const std::wstring stem = name.prefix;
        const fs::path key = folder / (stem + L".key");

        // The key file itself is not created here: the names come from its path, and what already
        // lies in the folder decides the number.
        auto first = next_keystore_output_path(key);
        ASSERT_TRUE(first) << first.error().message();
        EXPECT_EQ(first->native(), (folder / (stem + L"-keystore.pfx")).native());
        // Occupies the first name, so that the next call has to move on to the one ending in -2.
        testing::write_file(*first, "taken");
        auto second = next_keystore_output_path(key);
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_EQ(second->native(), (folder / (stem + L"-keystore-2.pfx")).native());

        auto friendly = keystore_friendly_name(key);
        ASSERT_TRUE(friendly) << friendly.error().message();
        EXPECT_EQ(*friendly, text(name.prefix));
    }
}

}  // namespace
}  // namespace kavri
