#include <gtest/gtest.h>

#include <cstdlib>

#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

// Writes a key, a request and a keystore with the real actions into the folder named by
// KAVRI_INTEROP_DIR, where tests/windows/interop-check reads them with the host's openssl.
// Without that variable (a plain test run) the files go to a temporary folder and are checked
// for existence only.
TEST(WindowsInterop, ActionsWriteKeyRequestAndKeystore) {
    testing::TempDir fallback;
    const auto target = platform::env_path("KAVRI_INTEROP_DIR");
    const auto out = target && !target->empty() ? *target : fallback.path();
    const auto folder = out / L"\u00C5sa nycklar";

    KavriCsrApp app = KavriCsrApp::new_app();
    app.csr_form.organization = "ACME \xC3\x85sa AB";
    app.csr_form.organization_identifier = "559123-4567";
    app.csr_form.common_name = "acme.example";
    app.csr_form.country = "SE";
    app.csr_form.key_size = 2048;
    app.csr_form.password = "interop-pass";
    app.csr_form.confirm_password = "interop-pass";
    app.csr_form.output_dir = platform::display_path(folder);
    app.csr_form.file_prefix = "interop";
    app.csr_form.prefix_edited = true;
    generate_key_and_csr(app);
    ASSERT_EQ(app.csr_status.kind, StatusKind::Success) << app.csr_status.text;
    ASSERT_TRUE(app.last_generation.has_value());
    EXPECT_EQ(app.last_generation->key_path, folder / "interop.key");

    app.keystore_key_path = platform::display_path(app.last_generation->key_path);
    app.keystore_password = "interop-pass";
    app.signed_certificate_pem = testing::test_pki().issue_leaf_for_csr(folder / "interop.csr");
    app.ca_certificates_pem = testing::test_pki().ca_pem();
    create_keystore(app);
    ASSERT_EQ(app.keystore_status.kind, StatusKind::Success) << app.keystore_status.text;
    ASSERT_TRUE(app.keystore_result.has_value());
    EXPECT_EQ(app.keystore_result->keystore_path, folder / "interop-keystore.pfx");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "interop-keystore.pfx"));

    // The CA certificates too, so that the host can verify the chain inside the keystore.
    testing::write_file(folder / "ca.pem", testing::test_pki().ca_pem());
}

}  // namespace
}  // namespace kavri
