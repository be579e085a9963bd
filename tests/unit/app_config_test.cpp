#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "logic/platform/paths.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;

const fs::path kTail = fs::path("Kavri CSR Assistant") / "config.json";

TEST(ConfigFilePath, FollowsHomeUserProfileAndAppData) {
    using Env = std::optional<std::string>;
    struct Case {
        const char* name;
        Env home, profile, appdata;
        fs::path expected;
    };
    const fs::path roaming = fs::path("AppData") / "Roaming";
    const Case cases[] = {
        {"home only", "/h", std::nullopt, std::nullopt, "/h" / roaming / kTail},
        {"home wins over profile", "/h", "/u", std::nullopt, "/h" / roaming / kTail},
        {"appdata used as is", "/h", "/u", "/a", "/a" / kTail},
        {"empty appdata is relative", "/h", std::nullopt, "", kTail},
        {"empty home still counts", "", "/u", std::nullopt, roaming / kTail},
        {"profile without home", std::nullopt, "/u", std::nullopt, "/u" / roaming / kTail},
        {"temp dir without either", std::nullopt, std::nullopt, std::nullopt,
         platform::temp_directory() / roaming / kTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv home("HOME", c.home), profile("USERPROFILE", c.profile),
            appdata("APPDATA", c.appdata);
        EXPECT_EQ(config_file_path(), c.expected);
    }
}

TEST(ParseAppConfig, AcceptsTheMemberAsStringNullOrAbsent) {
    struct Case {
        const char* text;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {R"({"last_private_key_path": "C:\\Keys\\acme.key"})", fs::path("C:\\Keys\\acme.key")},
        {"\t{\r\n \"last_private_key_path\" :\"/k/a.key\"\n}\n\n ", fs::path("/k/a.key")},
        {R"({"last_private_key_path": ""})", fs::path("")},
        {R"({"last_private_key_path": "\u00e5\/x"})", fs::path("\xC3\xA5/x")},
        {R"({"last_private_key_path": null})", std::nullopt},
        {"{}", std::nullopt},
        // Other members are skipped whatever they hold, including same-named nested members.
        {R"({"theme": [1, 2.5e3, true, {"a": {"a": 1, "a": 2}}], "n": null})", std::nullopt},
        {R"({"x": {"last_private_key_path": 5}, "last_private_key_path": "/k", "y": [[]]})",
         fs::path("/k")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto config = parse_app_config(c.text);
        ASSERT_TRUE(config) << config.error().full_chain();
        EXPECT_EQ(config->last_private_key_path, c.expected);
    }
}

TEST(ParseAppConfig, RejectsTheWholeFile) {
    const char* const cases[] = {
        "",
        "   \n",
        "{",
        "[]",
        R"([{"last_private_key_path": "/k"}])",
        R"("/k")",
        "42",
        "null",
        R"({"last_private_key_path": 42})",
        R"({"last_private_key_path": false})",
        R"({"last_private_key_path": ["/k"]})",
        R"({"last_private_key_path": {"path": "/k"}})",
        R"({"last_private_key_path": "/a", "last_private_key_path": "/b"})",
        R"({"last_private_key_path": null, "last_private_key_path": "/b"})",
        R"({"last_private_key_path": "/k"} x)",
        "{}{}",
        "{},",
        "\xEF\xBB\xBF{}",
        "/* note */ {}",
        "{'last_private_key_path': '/k'}",
        R"({"last_private_key_path": "/k",})",
        "{\"last_private_key_path\": \"/k\xFF\"}",
        "{\"last_private_key_path\": \"a\tb\"}",
        R"({"last_private_key_path": "\ud800"})",
        R"({"n": 1e999})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto config = parse_app_config(text);
        ASSERT_FALSE(config);
        EXPECT_FALSE(config.error().message().empty());
    }
}

TEST(SaveAppConfig, WritesExactlyTheFileFormat) {
    struct Case {
        std::optional<fs::path> path;
        std::string expected;
    };
    const Case cases[] = {
        {fs::path("C:\\Keys\\acme.key"),
         "{\n  \"last_private_key_path\": \"C:\\\\Keys\\\\acme.key\"\n}"},
        {fs::path("/k/\"q\"\t\x01/F\xC3\xB6retag.key"),
         "{\n  \"last_private_key_path\": \"/k/\\\"q\\\"\\t\\u0001/F\xC3\xB6retag.key\"\n}"},
        {std::nullopt, "{\n  \"last_private_key_path\": null\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedHome home;  // first run: no folder yet
        const AppConfig config{c.path};
        auto saved = save_app_config(config);
        ASSERT_TRUE(saved) << saved.error().full_chain();
        EXPECT_EQ(testing::read_file(home.config_file()), c.expected);
        auto loaded = load_app_config();
        ASSERT_TRUE(loaded) << loaded.error().full_chain();
        EXPECT_EQ(*loaded, config);
    }
}

TEST(SaveAppConfig, ReplacesALongerFileWhole) {
    ScopedHome home;
    fs::create_directories(home.config_file().parent_path());
    testing::write_file(home.config_file(),
                        R"({"last_private_key_path": "/a/very/long/old/path.key", "x": 1})");
    ASSERT_TRUE(save_app_config(AppConfig{fs::path("/n.key")}));
    EXPECT_EQ(testing::read_file(home.config_file()),
              "{\n  \"last_private_key_path\": \"/n.key\"\n}");
}

TEST(SaveAppConfig, PathThatIsNotUnicodeCannotBeSerialized) {
    ScopedHome home;
    auto saved = save_app_config(AppConfig{fs::path("/k/\xFF.key")});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "Could not serialize the app config");
    ASSERT_NE(saved.error().cause(), nullptr);
    EXPECT_EQ(saved.error().cause()->message(), "path contains invalid UTF-8 characters");
    EXPECT_FALSE(fs::exists(home.config_file()));
}

TEST(LoadAppConfig, MissingFileGivesDefaults) {
    ScopedHome home;
    auto loaded = load_app_config();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, AppConfig{});
    EXPECT_FALSE(fs::exists(home.config_file().parent_path()));

    // A file where the settings folder belongs: the path has no metadata, so still no error.
    fs::create_directories(home.config_file().parent_path().parent_path());
    testing::write_file(home.config_file().parent_path(), "{}");
    loaded = load_app_config();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, AppConfig{});
}

TEST(LoadAppConfig, ErrorsNameTheFileAndKeepTheCause) {
    struct Case {
        const char* name;
        std::string content;  // empty: config.json is a folder
        const char* outer;
    };
    const Case cases[] = {
        {"folder in place of the file", "", "Could not read "},
        {"not UTF-8 outside strings", "{\xFF}", "Could not read "},
        {"trailing text", "{} {}", "Could not parse "},
        {"wrong type", R"({"last_private_key_path": 1})", "Could not parse "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        if (c.content.empty()) {
            fs::create_directories(home.config_file());
        } else {
            fs::create_directories(home.config_file().parent_path());
            testing::write_file(home.config_file(), c.content);
        }
        auto loaded = load_app_config();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message(), c.outer + home.config_file().string());
        EXPECT_NE(loaded.error().cause(), nullptr);
    }
}

}  // namespace
}  // namespace kavri
