#include <gtest/gtest.h>

#include "logic/platform/paths.h"
#include "temp_dir.h"

namespace kavri {
namespace {

using platform::display_path;

TEST(WindowsPaths, DisplayUsesBackslashesAndReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring native;
        std::string shown;
    };
    const Case cases[] = {
        {L"C:/Keys/acme.key", "C:\\Keys\\acme.key"},
        {L"\\\\server\\share/keys", "\\\\server\\share\\keys"},
        {L"C:\\Users\\\u00C5sa\\Documents", "C:\\Users\\\xC3\x85sa\\Documents"},
        // U+1F511 as a surrogate pair stays one character.
        {L"C:\\\xD83D\xDD11.key", "C:\\\xF0\x9F\x94\x91.key"},
        // A lone high surrogate, a lone low surrogate, and a high one at the very end.
        {L"C:\\a\xD800z", "C:\\a\xEF\xBF\xBDz"},
        {L"C:\\\xDC00.key", "C:\\\xEF\xBF\xBD.key"},
        {L"C:\\x\xDBFF", "C:\\x\xEF\xBF\xBD"},
        {L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_path(std::filesystem::path(c.native)), c.shown);
    }
}

TEST(WindowsPaths, TextBecomesTheWidePathAndDisplaysBack) {
    const std::string text = "C:\\Users\\\xC3\x85sa\\Documents\\\xE2\x82\xAC.key";
    const auto path = platform::path_from_text(text);
    EXPECT_EQ(path.native(), L"C:\\Users\\\u00C5sa\\Documents\\\u20AC.key");
    EXPECT_EQ(display_path(path), text);
    EXPECT_EQ(path.filename().native(), L"\u20AC.key");
}

// Explorer's "Copy as path" puts the path in double quotes, which no Windows file name can hold.
TEST(WindowsPaths, FieldTextLosesOnePairOfQuotesAroundTheTrimmedText) {
    struct Case {
        std::string field;
        std::string path;   // path_field_text
        std::string start;  // dialog_start_text
    };
    const Case cases[] = {
        {"\"C:\\Users\\me\\Documents\"", "C:\\Users\\me\\Documents", "C:\\Users\\me\\Documents"},
        {"C:\\Keys", "C:\\Keys", "C:\\Keys"},
        {"  \"C:\\x\"\t", "C:\\x", "C:\\x"},
        {"\xC2\xA0\"C:\\\xC3\x85sa\"\xE3\x80\x80", "C:\\\xC3\x85sa", "C:\\\xC3\x85sa"},
        // Blanks inside the quotes belong to the path.
        {"\" C:\\x \"", " C:\\x ", " C:\\x "},
        // Half-quoted and quotes inside are left to the path rules.
        {"\"C:\\x", "\"C:\\x", "\"C:\\x"},
        {"C:\\x\"", "C:\\x\"", "C:\\x\""},
        {"C:\\a\"b", "C:\\a\"b", "C:\\a\"b"},
        {"\"C:\\a\" \"b\"", "C:\\a\" \"b", "C:\\a\" \"b"},
        // Only one pair goes.
        {"\"\"C:\\x\"\"", "\"C:\\x\"", "\"C:\\x\""},
        // Empty quotes are not removed: they name no file rather than leave the field empty.
        {"\"\"", "\"\"", "\"\""},
        {" \"\" ", "\"\"", " \"\" "},
        {"\"", "\"", "\""},
        {"\" \"", " ", " "},
        // Without quotes the dialog starts from the text exactly as held.
        {"  C:\\x  ", "C:\\x", "  C:\\x  "},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(platform::path_field_text(c.field), c.path);
        EXPECT_EQ(platform::dialog_start_text(c.field), c.start);
    }
}

TEST(WindowsPaths, EnvironmentDistinguishesUnsetEmptyAndNonAscii) {
    {
        testing::ScopedEnv unset("KAVRI_TEST_VARIABLE", std::nullopt);
        EXPECT_FALSE(platform::env_path("KAVRI_TEST_VARIABLE").has_value());
    }
    {
        testing::ScopedEnv empty("KAVRI_TEST_VARIABLE", "");
        const auto value = platform::env_path("KAVRI_TEST_VARIABLE");
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->empty());
    }
    {
        testing::ScopedEnv profile("KAVRI_TEST_VARIABLE", "C:\\Users\\\xC3\x85sa");
        const auto value = platform::env_path("KAVRI_TEST_VARIABLE");
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->native(), L"C:\\Users\\\u00C5sa");
    }
    {
        // Longer than the first buffer the lookup tries.
        const std::string long_value = "C:\\" + std::string(300, 'k');
        testing::ScopedEnv long_env("KAVRI_TEST_VARIABLE", long_value);
        EXPECT_EQ(display_path(*platform::env_path("KAVRI_TEST_VARIABLE")), long_value);
    }
}

TEST(WindowsPaths, TempDirectoryIsAnExistingFolderWithoutTrailingSeparator) {
    const auto dir = platform::temp_directory();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    const std::wstring& text = dir.native();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), L'\\');
    EXPECT_TRUE(dir.is_absolute());
}

TEST(WindowsPaths, ExistenceCoversFilesAndFoldersOnly) {
    testing::TempDir dir;
    testing::write_file(dir / "key.pem", "x");
    EXPECT_TRUE(platform::path_exists(dir.path()));
    EXPECT_TRUE(platform::path_exists(dir / "key.pem"));
    EXPECT_FALSE(platform::path_exists(dir / "missing.pem"));
    EXPECT_FALSE(platform::path_exists(dir / "missing" / "key.pem"));
    EXPECT_FALSE(platform::path_exists(std::filesystem::path()));
}

}  // namespace
}  // namespace kavri
