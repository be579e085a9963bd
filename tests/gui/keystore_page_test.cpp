#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "harness.h"
#include "logic/csr/generation.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

constexpr const char* kWarning =
    "Saved private key file was not found. Please browse to an existing key file.";
constexpr const char* kPage = "page_scroll";  // the menu bar has a "Create keystore" entry too
constexpr const char* kSignedHint = "Paste the PEM-encoded signed certificate here.";
constexpr const char* kCaHint = "Paste the PEM-encoded root and intermediate certificates here.";

void hover_drawn_text(Harness& h, const std::string& text) {
    const DrawnText* drawn = h.text(text);
    ASSERT_NE(drawn, nullptr) << text;
    h.mouse_move(ImVec2(drawn->pos.x + 2.0f, drawn->pos.y + drawn->font_size / 2.0f));
}

class KeystorePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.accept_terms();
        h.app.mode = AppMode::CreateKeystore;
        h.frame();
    }

    ScopedHome home;
    TempDir dir;
    Harness h;
};

TEST_F(KeystorePageTest, MissingKeyWarningFollowsThePathAsItIsTyped) {
    write_file(dir / "client.key", "not checked here");
    struct Case {
        std::string path;
        bool warning;
    };
    const Case cases[] = {
        {(dir / "missing.key").string(), true},
        {"   ", false},
        {(dir / "client.key").string(), false},
        {dir.path().string(), true},                                 // a folder is not a key file
        {"  " + (dir / "client.key").string() + "\xC2\xA0", false},  // no-break space
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The typing frame itself must already show the new state.
        ASSERT_TRUE(h.replace_text("##keystore_key_path", c.path));
        ASSERT_EQ(h.app.keystore_key_path, c.path);
        const DrawnText* warning = h.text(kWarning);
        EXPECT_EQ(warning != nullptr, c.warning);
        if (warning != nullptr) {
            EXPECT_EQ(warning->color, Harness::u32(kErrorRed));
        }
    }
}

TEST_F(KeystorePageTest, RememberedPathThatNoLongerExistsWarnsFromTheFirstFrame) {
    KavriCsrApp start = KavriCsrApp::new_app();
    start.terms_accepted = true;
    start.mode = AppMode::CreateKeystore;
    start.keystore_key_path = (dir / "gone.key").string();
    h.app = std::move(start);
    h.frame();
    EXPECT_NE(h.text(kWarning), nullptr);
}

TEST_F(KeystorePageTest, CreateShowsOutcomeInTheClickFrameAndNextClickRemovesTheCard) {
    // Room for the result card under the certificates' summary lines.
    h.set_display_size(ImVec2(900.0f, 1000.0f));
    CsrForm& form = h.app.csr_form;
    form.organization = "ACME AB";
    form.organization_identifier = "559123-4567";
    form.key_size = 2048;
    form.password = "password1";
    form.confirm_password = "password1";
    form.output_dir = dir.path().string();
    form.apply_automatic_prefix();
    generate_key_and_csr(h.app);
    ASSERT_TRUE(h.app.last_generation.has_value()) << h.app.csr_status.text;

    h.app.keystore_key_path = h.app.last_generation->key_path.string();
    h.app.keystore_password = "password1";
    h.app.signed_certificate_pem = test_pki().issue_leaf_for_csr(h.app.last_generation->csr_path);
    h.app.ca_certificates_pem = test_pki().ca_pem();
    h.frame();

    ASSERT_TRUE(h.click("Create keystore", kPage));
    const DrawnText* status = h.text("Keystore created successfully.");
    ASSERT_NE(status, nullptr) << h.app.keystore_status.text;
    EXPECT_EQ(status->color, Harness::u32(kSuccessGreen));
    EXPECT_NE(h.text("Created Keystore"), nullptr);
    const std::filesystem::path written = dir / "acme-ab-keystore.pfx";
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    h.scroll_wheel(-10.0f);
    EXPECT_NE(h.text("Keystore: " + written.string()), nullptr);
    EXPECT_NE(h.text("The keystore uses the same password as the private key."), nullptr);

    // A failing second run removes the card in its own frame and reports in red.
    h.app.keystore_password = "wrong-password";
    ASSERT_TRUE(h.click("Create keystore", kPage));
    EXPECT_EQ(h.app.keystore_status.kind, StatusKind::Error);
    const DrawnText* failure = h.text(h.app.keystore_status.text);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->color, Harness::u32(kErrorRed));
    EXPECT_EQ(h.text("Created Keystore"), nullptr);
    EXPECT_EQ(h.text_containing("Keystore: "), nullptr);
}

TEST_F(KeystorePageTest, BrowseStartsInTheKeyFolderAndCancelKeepsThePath) {
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::filesystem::path> pick;
        std::filesystem::path expected_start;
        std::string expected_path;
    };
    const std::string key = (dir / "keys" / "a.key").string();
    const Case cases[] = {
        {"empty path, cancelled", "", std::nullopt, {}, ""},
        {"bare file name, cancelled", "a.key", std::nullopt, {}, "a.key"},
        {"key in a folder, cancelled", key, std::nullopt, dir / "keys", key},
        {"picked file replaces another path", key, dir / "other\xff.key", dir / "keys",
         (dir / "other\xEF\xBF\xBD.key").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.app.keystore_key_path = c.path;
        h.file_to_pick = c.pick;
        h.file_dialog_starts.clear();
        ASSERT_TRUE(h.click("Browse...", kPage));
        ASSERT_EQ(h.file_dialog_starts.size(), 1u);
        EXPECT_EQ(h.file_dialog_starts[0], c.expected_start);
        EXPECT_EQ(h.app.keystore_key_path, c.expected_path);
    }
}

TEST_F(KeystorePageTest, CertificateFieldsShowHintsOnlyWhileEmptyAndKeepPastedText) {
    EXPECT_NE(h.text(kSignedHint), nullptr);
    EXPECT_NE(h.text(kCaHint), nullptr);

    const std::string pasted = "  -----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n\n";
    ASSERT_TRUE(h.type_into("##signed_certificate_pem", pasted));
    EXPECT_EQ(h.app.signed_certificate_pem, pasted);
    EXPECT_EQ(h.text(kSignedHint), nullptr);
    EXPECT_NE(h.text(kCaHint), nullptr);
}

TEST_F(KeystorePageTest, PasswordIsMaskedAndLabelsExplainOnHover) {
    ASSERT_TRUE(h.type_into("##keystore_password", "s3cret-pw"));
    EXPECT_EQ(h.app.keystore_password, "s3cret-pw");
    const DrawnText* shown = h.text("s3cret-pw");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->font, &GImGui->InputTextPasswordFont);

    struct Case {
        const char* label;
        const char* hover;
    };
    const Case cases[] = {
        {"Private Key File *", "Select file where your private key is stored"},
        {"Private Key Password *",
         "Password used to protect the private key, it'll be also used as password for "
         "generated keystore"},
        {"Signed Certificate *",
         "PEM encoded certificate, a text beginning with -----BEGIN CERTIFICATE----- and ending "
         "with -----END CERTIFICATE-----"},
        {"Root CA and Intermediate Certificate *",
         "Two PEM encoded certificates, each one beginning with -----BEGIN CERTIFICATE----- and "
         "ending with -----END CERTIFICATE-----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(h.text(c.hover), nullptr);
        hover_drawn_text(h, c.label);
        EXPECT_NE(h.text(c.hover), nullptr);
    }
}

TEST_F(KeystorePageTest, FieldsAndButtonHaveTheirSizes) {
    const ImRect path = *h.item_rect("##keystore_key_path");
    const ImRect password = *h.item_rect("##keystore_password");
    EXPECT_FLOAT_EQ(path.GetWidth(), 440.0f);
    EXPECT_FLOAT_EQ(password.GetWidth(), 560.0f);
    EXPECT_FLOAT_EQ(password.Min.x, path.Min.x);
    EXPECT_FLOAT_EQ(password.Min.y - path.Max.y, 12.0f);

    // The certificate fields span the card: as wide as the form's heading row allows.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect signed_field = *h.item_rect("##signed_certificate_pem");
    const ImRect ca_field = *h.item_rect("##ca_certificates_pem");
    const float line = fonts().body->FontSize;
    EXPECT_FLOAT_EQ(signed_field.GetHeight(), 8.0f * line + 2.0f * style.FramePadding.y);
    EXPECT_FLOAT_EQ(ca_field.GetHeight(), 10.0f * line + 2.0f * style.FramePadding.y);
    EXPECT_FLOAT_EQ(signed_field.Min.x, h.text("Private Key and Certificate Chain")->pos.x);
    EXPECT_FLOAT_EQ(ca_field.GetWidth(), signed_field.GetWidth());
    EXPECT_GT(signed_field.GetWidth(), 800.0f);

    h.scroll_wheel(-10.0f);
    const auto button = h.item_rect("Create keystore", kPage);
    ASSERT_TRUE(button.has_value());
    EXPECT_FLOAT_EQ(button->GetWidth(), 180.0f);
    EXPECT_FLOAT_EQ(button->GetHeight(), 38.0f);
    EXPECT_EQ(h.frame_fill("Create keystore", kPage), Harness::u32(kBrandBlue));
}

TEST_F(KeystorePageTest, EveryWidgetHasItsOwnId) {
    h.app.keystore_result = KeystoreResult{dir / "a-keystore.pfx", dir / "a.key"};
    h.frame();
    std::unordered_set<ImGuiID> seen;
    for (const RecordedItem& item : h.items()) {
        if (item.id == 0) continue;
        EXPECT_TRUE(seen.insert(item.id).second) << "duplicate id in " << item.window;
    }
    EXPECT_NE(h.item("##keystore_password"), nullptr);
}

}  // namespace
}  // namespace kavri::testing
