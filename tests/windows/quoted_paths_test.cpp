#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

// As Explorer's "Copy as path" gives it, with blanks around as a paste may bring them.
std::string quoted(const std::filesystem::path& path) {
    return " \"" + platform::display_path(path) + "\"\t";
}

TEST(WindowsQuotedPaths, OutputFolderRulesSeeThePathInsideTheQuotes) {
    struct Case {
        std::string folder;
        bool can_generate;
        std::string message;  // empty when the form is valid
    };
    const std::string absolute = "Output folder must be an absolute path.";
    const Case cases[] = {
        {"\"C:\\Users\\me\\Documents\"", true, ""},
        {"  \"\\\\server\\share\\keys\" ", true, ""},
        // Empty quotes are a path, not an empty field: one that is not absolute.
        {"\"\"", true, absolute},
        {" \"\"\t", true, absolute},
        {"\"keys\"", true, absolute},
        {"\"C:\\Keys", true, absolute},
        {"\"\"C:\\Keys\"\"", true, absolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        CsrForm form;
        testing::fill_valid_csr_form(form, "correct horse", c.folder);
        form.file_prefix = "acme-ab";
        EXPECT_EQ(form.can_generate(), c.can_generate);
        const auto valid = form.validate_for_generation();
        EXPECT_EQ(valid ? std::string() : valid.error().message(), c.message);
        EXPECT_EQ(form.output_dir, c.folder);
    }
}

// A request generated into a quoted folder and a keystore made from a quoted key path: files,
// remembered path and names all follow the path inside the quotes.
TEST(WindowsQuotedPaths, GenerationAndKeystoreUseThePathInsideTheQuotes) {
    testing::ScopedHome home;
    testing::TempDir dir;
    const auto folder = dir / L"\u00C5sa keys";
    const auto key = folder / L"acme-ab.key";

    KavriCsrApp app = KavriCsrApp::new_app();
    testing::fill_valid_csr_form(app.csr_form, "correct horse", quoted(folder));
    app.csr_form.apply_automatic_prefix();
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status.kind, StatusKind::Success) << app.csr_status.text;
    EXPECT_EQ(app.csr_form.output_dir, quoted(folder));
    ASSERT_TRUE(app.last_generation.has_value());
    EXPECT_EQ(app.last_generation->key_path, key);
    EXPECT_EQ(app.last_generation->csr_path, folder / L"acme-ab.csr");
    EXPECT_TRUE(std::filesystem::is_regular_file(key));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / L"acme-ab.csr"));
    EXPECT_EQ(app.keystore_key_path, platform::display_path(key));
    EXPECT_EQ(KavriCsrApp::new_app().keystore_key_path, platform::display_path(key));

    // The remembered path is dropped so that only the keystore's own save can bring it back.
    std::filesystem::remove(home.config_file());
    app.keystore_key_path = quoted(key);
    app.keystore_password = "correct horse";
    app.signed_certificate_pem = testing::test_pki().issue_leaf_for_csr(folder / L"acme-ab.csr");
    app.ca_certificates_pem = testing::test_pki().ca_pem();
    create_keystore(app);
    ASSERT_EQ(app.keystore_status.kind, StatusKind::Success) << app.keystore_status.text;
    ASSERT_TRUE(app.keystore_result.has_value());
    EXPECT_EQ(app.keystore_result->keystore_path, folder / L"acme-ab-keystore.pfx");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / L"acme-ab-keystore.pfx"));
    // Remembering the key puts its path, now without quotes, into the field.
    EXPECT_EQ(app.keystore_key_path, platform::display_path(key));
    EXPECT_EQ(KavriCsrApp::new_app().keystore_key_path, platform::display_path(key));
}

// A message that names the path shows it without the quotes; empty quotes are a key path that
// names no file, not an empty field.
TEST(WindowsQuotedPaths, MessagesShowThePathWithoutTheQuotes) {
    testing::ScopedHome home;
    testing::TempDir dir;
    const auto file = dir / L"not a folder";
    testing::write_file(file, "x");

    KavriCsrApp app = KavriCsrApp::new_app();
    testing::fill_valid_csr_form(app.csr_form, "correct horse", quoted(file));
    app.csr_form.apply_automatic_prefix();
    generate_key_and_csr(app);
    EXPECT_EQ(app.csr_status.kind, StatusKind::Error);
    EXPECT_EQ(app.csr_status.text,
              "Could not create output directory " + platform::display_path(file));

    app.keystore_key_path = " \"\" ";
    create_keystore(app);
    EXPECT_EQ(app.keystore_status.kind, StatusKind::Error);
    EXPECT_EQ(app.keystore_status.text,
              "The selected private key file does not exist. Please browse to an existing file.");
}

}  // namespace
}  // namespace kavri
