/*
 * Checks what the app holds right after it starts and how the last private key path travels
 * between memory and the settings file. The tests set up a temporary home first, plant settings
 * bytes where they need them, and only then build the app, because `new_app` reads the file as it
 * runs. The save tests go on to call `persist_last_private_key_path` and compare its returned
 * warning, the members in memory and, where the save succeeds, the exact bytes on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;

void write_config(const ScopedHome& home, const std::string& bytes) {
    fs::create_directories(home.config_file().parent_path());
    testing::write_file(home.config_file(), bytes);
}

// Leaves out `config` and `keystore_key_path`: these two depend on the settings file, so each
// caller checks them itself.
void expect_start_values(const KavriCsrApp& app) {
    EXPECT_FALSE(app.last_generation);
    EXPECT_EQ(app.csr_status, StatusMessage{});
    EXPECT_EQ(app.keystore_status, StatusMessage{});
    EXPECT_TRUE(app.keystore_password.empty());
    EXPECT_TRUE(app.signed_certificate_pem.empty());
    EXPECT_TRUE(app.ca_certificates_pem.empty());
    EXPECT_FALSE(app.keystore_result);
    EXPECT_EQ(app.mode, AppMode::GenerateCsr);
    EXPECT_FALSE(app.terms_accepted);
    EXPECT_EQ(app.csr_form.country, "SE");
    EXPECT_EQ(app.csr_form.key_size, 4096u);
}

TEST(NewApp, FirstRunStartsEmptyAndCreatesNothing) {
    ScopedHome home;
    const KavriCsrApp app = KavriCsrApp::new_app();
    expect_start_values(app);
    EXPECT_EQ(app.config, AppConfig{});
    EXPECT_EQ(app.keystore_key_path, "");
    // Starting only reads; the folders are left for the first save to make.
    EXPECT_FALSE(fs::exists(home.path() / "AppData"));
}

TEST(NewApp, RemembersThePathEvenWhenTheKeyIsGone) {
    ScopedHome home;
    // `\xC3\xB6` is the UTF-8 form of "ö"; the escape ends at the "r", which is not a hex digit.
    write_config(home, "{\n  \"last_private_key_path\": \"/gone/F\xC3\xB6retag AB.key\"\n}");
    const KavriCsrApp app = KavriCsrApp::new_app();
    expect_start_values(app);
    EXPECT_EQ(app.keystore_key_path, "/gone/F\xC3\xB6retag AB.key");
    EXPECT_EQ(app.config.last_private_key_path, fs::path("/gone/F\xC3\xB6retag AB.key"));
}

TEST(NewApp, BrokenSettingsGiveDefaultsAndStayOnDisk) {
    // In order: an empty file, JSON cut short, an array at the top, a number as the path, a
    // repeated member, text after the object, a byte order mark, and `\xC0\xAF`, which is not
    // valid UTF-8. None may yield a partial result such as "/a" or "/b".
    const std::string cases[] = {
        "",
        "{\"last_private_key_path\": ",
        "[\"/k.key\"]",
        "{\"last_private_key_path\": 7}",
        "{\"last_private_key_path\": \"/a\", \"last_private_key_path\": \"/b\"}",
        "{\"last_private_key_path\": \"/k.key\"}\nextra",
        "\xEF\xBB\xBF{\"last_private_key_path\": \"/k.key\"}",
        "{\"last_private_key_path\": \"/k\xC0\xAF.key\"}",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        ScopedHome home;
        write_config(home, bytes);
        EXPECT_FALSE(load_app_config());
        const KavriCsrApp app = KavriCsrApp::new_app();
        expect_start_values(app);
        EXPECT_EQ(app.config, AppConfig{});
        EXPECT_EQ(app.keystore_key_path, "");
        // Falling back to defaults must not save them over the broken file.
        EXPECT_EQ(testing::read_file(home.config_file()), bytes);
    }
}

TEST(PersistLastPrivateKeyPath, SavesAndDropsUnknownMembers) {
    ScopedHome home;
    write_config(home, R"({"window": {"w": 900}, "last_private_key_path": null})");
    KavriCsrApp app = KavriCsrApp::new_app();
    EXPECT_EQ(app.keystore_key_path, "");

    EXPECT_EQ(app.persist_last_private_key_path("/keys/acme-ab.key"), std::nullopt);
    EXPECT_EQ(app.keystore_key_path, "/keys/acme-ab.key");
    // Comparing the whole file shows that `window` is gone, not just that the path was added.
    EXPECT_EQ(testing::read_file(home.config_file()),
              "{\n  \"last_private_key_path\": \"/keys/acme-ab.key\"\n}");
    // A second app has only the file to learn the path from.
    EXPECT_EQ(KavriCsrApp::new_app().keystore_key_path, "/keys/acme-ab.key");
}

TEST(PersistLastPrivateKeyPath, FirstSaveCreatesTheFolders) {
    ScopedHome home;
    testing::TempDir appdata;
    // The save has to create three levels here: "deep", "er" and the settings folder itself.
    ScopedEnv env("APPDATA", (appdata.path() / "deep" / "er").string());
    KavriCsrApp app = KavriCsrApp::new_app();
    EXPECT_EQ(app.persist_last_private_key_path("/k.key"), std::nullopt);
    EXPECT_EQ(
        testing::read_file(appdata.path() / "deep" / "er" / "Kavri CSR Assistant" / "config.json"),
        "{\n  \"last_private_key_path\": \"/k.key\"\n}");
}

TEST(PersistLastPrivateKeyPath, FailedSaveWarnsAndKeepsTheChangeInMemory) {
    enum class Setup { FileWhereFolderBelongs, FolderWhereFileBelongs, None };
    struct Case {
        const char* name;
        Setup setup;
        fs::path key;
        std::string shown_key;
        // A function, because the expected text holds a path inside the home that the loop creates
        // afresh for each case.
        std::string (*warning)(const ScopedHome&);
    };
    const Case cases[] = {
        {"settings folder cannot be created", Setup::FileWhereFolderBelongs, "/k.key", "/k.key",
         [](const ScopedHome& h) {
             return "Could not save app settings: Could not create " +
                    h.config_file().parent_path().string();
         }},
        {"settings file cannot be written", Setup::FolderWhereFileBelongs, "/k.key", "/k.key",
         [](const ScopedHome& h) {
             return "Could not save app settings: Could not write " + h.config_file().string();
         }},
        {"path is not Unicode", Setup::None, "/k\xFF.key", "/k\xEF\xBF\xBD.key",
         [](const ScopedHome&) {
             // The explicit `std::string` sets the lambda's return type; a bare literal would give
             // `const char*`, and the lambda would not convert to `warning`.
             return std::string("Could not save app settings: Could not serialize the app config");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        const fs::path folder = home.config_file().parent_path();
        if (c.setup == Setup::FileWhereFolderBelongs) {
            // Creates only the levels above the settings folder, so its name is free for a regular
            // file.
            fs::create_directories(folder.parent_path());
            testing::write_file(folder, "not a folder");
        } else if (c.setup == Setup::FolderWhereFileBelongs) {
            // A folder under the file's own name leaves the parent in order, so the save gets as
            // far as writing and fails there.
            fs::create_directories(home.config_file());
        }
        KavriCsrApp app = KavriCsrApp::new_app();
        EXPECT_EQ(app.persist_last_private_key_path(c.key), c.warning(home));
        // The config keeps the raw path, `\xFF` included, while the text field shows U+FFFD in its
        // place.
        EXPECT_EQ(app.config.last_private_key_path, c.key);
        EXPECT_EQ(app.keystore_key_path, c.shown_key);
    }
}

}  // namespace
}  // namespace kavri
