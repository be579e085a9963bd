#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"

namespace kavri::testing {
namespace {

constexpr const char* kWarning =
    "Saved private key file was not found. Please browse to an existing key file.";

// Explorer's "Copy as path" text. On Windows the quotes go before the text is used as a path; on
// other systems a double quote is a legal file-name character and the text names another file.
std::string quoted(const std::filesystem::path& path) {
    return "\"" + platform::display_path(path) + "\"";
}

#ifdef _WIN32
constexpr bool kQuotesGo = true;
#else
constexpr bool kQuotesGo = false;
#endif

class QuotedPathFieldsTest : public ::testing::Test {
  protected:
    void SetUp() override { h.accept_terms(); }

    ScopedHome home;
    TempDir dir;
    Harness h;
};

TEST_F(QuotedPathFieldsTest, KeyFileNoticeLooksInsideTheQuotes) {
    write_file(dir / "client.key", "not checked here");
    h.app.mode = AppMode::CreateKeystore;
    h.frame();
    struct Case {
        std::string path;
        bool warning;
    };
    const Case cases[] = {
        {quoted(dir / "client.key"), !kQuotesGo},
        {"  " + quoted(dir / "client.key") + "\xC2\xA0", !kQuotesGo},  // no-break space
        {quoted(dir / "missing.key"), true},
        {"\"" + platform::display_path(dir / "client.key"), true},  // half-quoted
        {"\"\"", true},  // empty quotes name no file on any system
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(h.replace_text("##keystore_key_path", c.path));
        EXPECT_EQ(h.app.keystore_key_path, c.path);
        EXPECT_EQ(h.text(kWarning) != nullptr, c.warning);
    }
}

TEST_F(QuotedPathFieldsTest, BrowseStartsInsideTheQuotes) {
    const auto keys = dir / "keys";
    h.app.csr_form.output_dir = quoted(keys);
    h.frame();
    ASSERT_TRUE(h.click("Browse..."));
    ASSERT_EQ(h.folder_dialog_starts.size(), 1u);
    EXPECT_EQ(h.folder_dialog_starts[0], kQuotesGo ? keys : platform::path_from_text(quoted(keys)));
    EXPECT_EQ(h.app.csr_form.output_dir, quoted(keys));

    h.app.mode = AppMode::CreateKeystore;
    h.app.keystore_key_path = quoted(keys / "a.key");
    h.frame();
    ASSERT_TRUE(h.click("Browse...", "page_scroll"));
    ASSERT_EQ(h.file_dialog_starts.size(), 1u);
    EXPECT_EQ(h.file_dialog_starts[0],
              kQuotesGo ? keys : platform::path_from_text("\"" + platform::display_path(keys)));
    EXPECT_EQ(h.app.keystore_key_path, quoted(keys / "a.key"));
}

}  // namespace
}  // namespace kavri::testing
