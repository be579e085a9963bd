// The two operations behind the pages run on plain inputs, without the application state: a form
// in, files out, and nothing remembered in the settings (that is the actions' part).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "logic/common/secret_bytes.h"
#include "logic/csr/generation.h"
#include "logic/keystore/keystore.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;
using testing::TempDir;

TEST(PlainOperations, RequestThenKeystoreFromAFormAndTexts) {
    ScopedHome home;
    TempDir out;
    CsrForm form;
    testing::fill_valid_csr_form(form, "l\u00F6senord 123", platform::display_path(out.path()));
    form.file_prefix = "acme-ab";

    auto generated = write_key_and_request(form);
    ASSERT_TRUE(generated) << generated.error().full_chain();
    EXPECT_EQ(generated->key_path, out / "acme-ab.key");
    EXPECT_EQ(generated->csr_path, out / "acme-ab.csr");
    EXPECT_EQ(generated->subject, "O=ACME AB, 2.5.4.97=559123-4567, C=SE");

    const std::string leaf = testing::test_pki().issue_leaf_for_csr(generated->csr_path);
    const std::string ca = testing::test_pki().ca_pem();
    auto keystore = build_and_write_keystore(generated->key_path, form.password, leaf, ca);
    ASSERT_TRUE(keystore) << keystore.error().full_chain();
    EXPECT_EQ(*keystore, out / "acme-ab-keystore.pfx");
    EXPECT_GT(fs::file_size(*keystore), 0u);

    // The second keystore takes the next name; a field in error fails before any file is made.
    auto second = build_and_write_keystore(generated->key_path, form.password, leaf, ca);
    ASSERT_TRUE(second) << second.error().full_chain();
    EXPECT_EQ(*second, out / "acme-ab-keystore-2.pfx");
    auto refused = build_and_write_keystore(generated->key_path, form.password, leaf, leaf);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "The root CA and intermediate certificate field must contain exactly 2 PEM "
              "certificates.");
    EXPECT_FALSE(fs::exists(out / "acme-ab-keystore-3.pfx"));

    EXPECT_FALSE(fs::exists(home.config_file()));
}

TEST(SecretBytes, GrowsTruncatesAndMovesWithoutLosingBytes) {
    SecretBytes bytes(std::string_view("secret"));
    bytes.grow(4);  // never shrinks
    EXPECT_EQ(bytes.view(), "secret");
    bytes.grow(9);
    EXPECT_EQ(bytes.view(), std::string_view("secret\0\0\0", 9));
    bytes.truncate(3);
    EXPECT_EQ(bytes.view(), "sec");

    SecretBytes moved(std::move(bytes));
    EXPECT_EQ(moved.view(), "sec");
    SecretBytes other(std::string_view("other"));
    other = std::move(moved);
    EXPECT_EQ(other.view(), "sec");
}

}  // namespace
}  // namespace kavri
