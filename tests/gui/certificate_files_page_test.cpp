/*
 * Brings certificate and key files to the keystore page by drop, file dialog and typing, and
 * checks the form fields, the notes about refused files and the lines drawn under the fields. The
 * fixture puts the application on that page with a fixed clock, and drop() hands over files and
 * runs one frame that takes them in. Tests that look at the drawn lines after a drop run a further
 * frame first. A line is recognised by its height on the page, which tells the field it belongs
 * to, and by its colour: red for problems, the text colour for summaries.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

// The window in which a widget is looked up. It is needed for "Create keystore", which is the
// label of a tab as well as of a button on this page.
constexpr const char* kPage = "page_scroll";
constexpr const char* kCaLabel = "Root CA and Intermediate Certificate *";
constexpr long kDay = 24L * 3600;

// Read from the current style at each call and packed like the colours of the drawn texts, so that
// the two can be compared directly.
ImU32 text_colour() {
    return Harness::u32(ImGui::GetStyleColorVec4(ImGuiCol_Text));
}

// The day `seconds` after `from`, as the page writes it.
std::string date_in(long seconds, std::time_t from) {
    // The day is worked out in UTC, so the expected text does not depend on the time zone of the
    // machine.
    const std::time_t at = from + seconds;
    std::tm tm{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order from gmtime_r.
    gmtime_s(&tm, &at);
#else
    gmtime_r(&at, &tm);
#endif
    // A date such as 2030-01-31 takes ten characters and a terminator, which fits.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

class CertificateFilesPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One moment for making the certificates and for the page's clock, so that a UTC midnight
        // between the two cannot move a date. It lies a day ahead of the machine's clock: a page
        // that read that clock instead would find the certificates not yet valid.
        h.now = now;
        // High enough to show both certificate fields, the lines under them and the buttons
        // without scrolling. Strings that are clipped away are not drawn and could not be found.
        h.set_display_size(ImVec2(900.0f, 1400.0f));
        h.accept_terms();
        // The page is switched directly rather than through the tab; the frame after it draws the
        // page, so that its items have places.
        h.app.mode = AppMode::CreateKeystore;
        h.frame();
    }

    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        write_file(dir / name, bytes);
        return dir / name;
    }

    void drop(std::vector<std::filesystem::path> files) {
        h.app.shell.dropped_files = std::move(files);
        h.frame();
    }

    // Every string drawn in `colour` between two heights of the page.
    std::vector<std::string> texts_between(float top, float bottom, ImU32 colour) const {
        std::vector<std::string> found;
        for (const DrawnText& drawn : h.texts()) {
            // Both limits are exclusive. With the top of a label as the lower limit, the label
            // itself is not counted.
            if (drawn.pos.y > top && drawn.pos.y < bottom && drawn.color == colour) {
                found.push_back(drawn.text);
            }
        }
        return found;
    }
    // These four heights frame the lines of the two fields: those about the signed certificate lie
    // between its field and the next label, those about the CA certificates between their field
    // and the mandatory note. They read the last frame, so the page must have been drawn.
    float signed_field_bottom() const { return h.item_rect("##signed_certificate_pem")->Max.y; }
    float ca_field_bottom() const { return h.item_rect("##ca_certificates_pem")->Max.y; }
    float ca_label_top() const { return h.text(kCaLabel)->pos.y; }
    float mandatory_note_top() const { return h.text_containing("* Mandatory fields")->pos.y; }

    // Members are built in this order and destroyed in reverse: the home and temporary folders
    // exist before the harness starts and outlast it.
    ScopedHome home;
    TempDir dir;
    Harness h;
    // Must stay above the certificate, whose validity is counted from it. The PEM text and the
    // bundle below depend on the certificate in the same way.
    const std::time_t now = std::time(nullptr) + kDay;
    ossl::EvpPkeyPtr key = make_rsa_key();
    ossl::X509Ptr leaf = make_certificate(key.get(), {.common_name = "Page Client", .from = now},
                                          test_pki().intermediate(), test_pki().intermediate_key());
    std::string leaf_pem = certificate_pem(leaf.get());
    // The pointers are borrowed; the certificate stays owned by the fixture. The order is
    // deliberately not that of a chain, so a test can see whether the page sorts it.
    std::vector<X509*> bundle{test_pki().root(), leaf.get(), test_pki().intermediate()};
};

TEST_F(CertificateFilesPageTest, DroppedCertificatesFillTheirFieldsAndAreSummarised) {
    // The order expected of a bundle: the issuer of the client certificate first, then the root.
    const std::string chain = test_pki().intermediate_pem() + test_pki().root_pem();
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string signed_text;
        std::string ca_text;
    };
    // A DER file must give the same PEM text as the PEM file. A bundle is divided: the client
    // certificate goes to the signed field and the two others, sorted, to the CA field.
    const Case cases[] = {
        {"PEM", file("client.pem", leaf_pem), leaf_pem, ""},
        {"DER", file("client.cer", certificate_der(leaf.get())), leaf_pem, ""},
        {"PKCS#7 DER", file("bundle.p7b", pkcs7_bundle(bundle, Encoding::Der)), leaf_pem, chain},
        {"PKCS#7 PEM", file("bundle.p7c", pkcs7_bundle(bundle, Encoding::Pem)), leaf_pem, chain},
    };
    // The UTF-8 bytes of a middle dot, with a blank on each side.
    const std::string dot = " \xC2\xB7 ";
    const std::string client_line = "Page Client" + dot + "issued by Kavri Test Intermediate CA" +
                                    dot + "valid until " + date_in(365 * kDay, now);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty fields, so that text left by an earlier case cannot pass for
        // its result.
        h.app.signed_certificate_pem.clear();
        h.app.ca_certificates_pem.clear();
        drop({c.file});
        EXPECT_EQ(h.app.signed_certificate_pem, c.signed_text);
        EXPECT_EQ(h.app.ca_certificates_pem, c.ca_text);
        // The page has to take the files off the list, or the next frame would handle the same
        // drop again.
        EXPECT_TRUE(h.app.shell.dropped_files.empty());

        // Subject, issuer and expiry under the field the certificate went to, in the text colour.
        h.frame();
        EXPECT_EQ(texts_between(signed_field_bottom(), ca_label_top(), text_colour()),
                  std::vector<std::string>{client_line});
        const std::vector<std::string> ca_lines =
            texts_between(ca_field_bottom(), mandatory_note_top(), text_colour());
        if (c.ca_text.empty()) {
            EXPECT_TRUE(ca_lines.empty());
        } else {
            // Stops the test before the two lines are indexed. Only their beginnings are compared,
            // which leaves out the expiry dates of the shared CA certificates.
            ASSERT_EQ(ca_lines.size(), 2u);
            EXPECT_TRUE(ca_lines[0].starts_with("Kavri Test Intermediate CA" + dot +
                                                "issued by Kavri Test Root CA" + dot));
            EXPECT_TRUE(ca_lines[1].starts_with("Kavri Test Root CA" + dot));
        }
        // The range is the whole height of the display, so no red line may stand anywhere.
        EXPECT_TRUE(texts_between(0.0f, 1400.0f, Harness::u32(kErrorRed)).empty());
    }
}

TEST_F(CertificateFilesPageTest, WhatIsNotACertificateChangesNoFieldAndIsNamedInRed) {
    h.app.signed_certificate_pem = "my own paste";
    h.app.ca_certificates_pem = "another paste";
    // Three ways to fail: content that is no certificate, a path at which no file was written, and
    // a file of 1048577 bytes, one more than 1 MiB.
    drop({file("invoice.pdf", "%PDF-1.7\n"), dir / "gone.crt",
          file("huge.p7b", std::string(1024 * 1024 + 1, '0'))});
    h.frame();
    EXPECT_EQ(h.app.signed_certificate_pem, "my own paste");
    EXPECT_EQ(h.app.ca_certificates_pem, "another paste");
    const std::vector<std::string> expected{
        "invoice.pdf: not a certificate",
        "gone.crt: could not read",
        "huge.p7b: larger than 1 MiB",
    };
    // The notes keep the order in which the files were dropped and stand under the signed
    // certificate field.
    EXPECT_EQ(texts_between(signed_field_bottom(), ca_label_top(), Harness::u32(kErrorRed)),
              expected);

    // The next drop replaces the notes; an edit of a certificate field answers them.
    drop({file("readme.txt", "hello")});
    h.frame();
    EXPECT_EQ(h.app.keystore_page.certificate_file_notes,
              std::vector<std::string>{"readme.txt: not a certificate"});
    // A single typed character counts as an edit. No extra frame is run afterwards, so the note
    // must be gone from the page by the time the typing is done.
    ASSERT_TRUE(h.type_into("##signed_certificate_pem", "!"));
    EXPECT_TRUE(h.app.keystore_page.certificate_file_notes.empty());
    EXPECT_EQ(h.text("readme.txt: not a certificate"), nullptr);
}

TEST_F(CertificateFilesPageTest, KeyFileSetsThePathAndOnlyTheKeystorePageTakesDrops) {
    // The content is no key at all, which shows that a dropped key file is taken by its path and
    // not opened.
    const std::filesystem::path key_file = file("client.key", "not read");
    // Nothing was written at this path, so the page starts with its warning and the drop has
    // something to clear.
    h.app.keystore_key_path = (dir / "old.key").string();
    h.frame();
    ASSERT_NE(h.text_containing("Saved private key file was not found."), nullptr);
    drop({key_file});
    EXPECT_EQ(h.app.keystore_key_path, key_file.string());
    h.frame();
    EXPECT_EQ(h.text_containing("Saved private key file was not found."), nullptr);

    // On the request page a drop changes nothing, neither then nor after switching pages.
    h.app.mode = AppMode::GenerateCsr;
    // A certificate and a key are dropped together. The page shown must discard them, because a
    // list left waiting would be applied once the keystore page is back.
    drop({file("client.pem", leaf_pem), dir / "other.key"});
    h.app.mode = AppMode::CreateKeystore;
    h.frames(2);
    EXPECT_TRUE(h.app.signed_certificate_pem.empty());
    EXPECT_EQ(h.app.keystore_key_path, key_file.string());
}

TEST_F(CertificateFilesPageTest, DropWhileTheFieldIsBeingEditedShowsTheDroppedText) {
    // The field is left active. The toolkit edits an active field in a buffer of its own, which
    // could write the old text back over the dropped one.
    ASSERT_TRUE(h.type_into("##signed_certificate_pem", "typed"));
    drop({file("client.pem", leaf_pem)});
    // Characters typed after the drop must not reach the form, nor may they bring back the earlier
    // edit.
    h.type("more");
    EXPECT_EQ(h.app.signed_certificate_pem, leaf_pem);
    const DrawnText* shown = h.text_containing("-----BEGIN CERTIFICATE-----");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text.find("typed"), std::string::npos);
}

TEST_F(CertificateFilesPageTest, ATypedCertificateIsSummarisedInTheFrameOfTheEdit) {
    // The click makes the field active in frames of its own, so that the typing below needs just
    // one.
    ASSERT_TRUE(h.click("##signed_certificate_pem"));
    // One frame: the characters arrive, the field changes, and the line under it is drawn.
    h.type(leaf_pem);
    ASSERT_EQ(h.app.signed_certificate_pem, leaf_pem);
    EXPECT_NE(h.text_containing("Page Client"), nullptr);
}

TEST_F(CertificateFilesPageTest, LoadButtonSitsBesideCreateAndOpensTheSeveralFilesDialog) {
    const ImRect create = *h.item_rect("Create keystore", kPage);
    const ImRect load = *h.item_rect("Load certificates from file...", kPage);
    // Equal tops and a left edge beyond the other button's right edge together mean side by side.
    EXPECT_FLOAT_EQ(load.Min.y, create.Min.y);
    EXPECT_FLOAT_EQ(load.GetHeight(), 38.0f);
    EXPECT_GT(load.Min.x, create.Max.x);

    // Cancelled: nothing changes.
    h.app.keystore_page.certificate_file_notes = {"earlier.txt: not a certificate"};
    // No files have been set for the harness to pick, which stands for a cancelled dialog. The
    // note from before must survive it.
    ASSERT_TRUE(h.click("Load certificates from file...", kPage));
    ASSERT_EQ(h.files_dialog_starts.size(), 1u);
    // No key path and no Documents folder: the home folder, where new keys would be offered.
    EXPECT_EQ(h.files_dialog_starts[0], home.path());
    EXPECT_TRUE(h.app.signed_certificate_pem.empty());
    EXPECT_EQ(h.app.keystore_page.certificate_file_notes.size(), 1u);

    h.files_to_pick = {file("root.crt", test_pki().root_pem()),
                       file("client.der", certificate_der(leaf.get())),
                       file("int.crt", test_pki().intermediate_pem())};
    ASSERT_TRUE(h.click("Load certificates from file...", kPage));
    EXPECT_EQ(h.app.signed_certificate_pem, leaf_pem);
    // Separate files are added in the order they were picked, here root before intermediate; the
    // certificates of a bundle are sorted instead.
    EXPECT_EQ(h.app.ca_certificates_pem, test_pki().root_pem() + test_pki().intermediate_pem());
    EXPECT_TRUE(h.app.keystore_page.certificate_file_notes.empty());
}

TEST_F(CertificateFilesPageTest, LoadDialogStartsInTheKeyFolderElseInDocuments) {
    // With this folder in the temporary home, the fallback is Documents and no longer the home
    // folder itself.
    const std::filesystem::path documents = home.path() / "Documents";
    std::filesystem::create_directory(documents);
    const std::filesystem::path keys = dir / "keys";
    struct Case {
        const char* name;
        std::string key_path;
        std::filesystem::path expected_start;
    };
    // Blanks and a bare file name contain no folder, so Documents is used. Otherwise the dialog
    // starts in the folder part of the path, even when that folder does not exist.
    const Case cases[] = {
        {"no key path", "", documents},
        {"only blanks", "   ", documents},
        {"a bare file name", "client.key", documents},
        {"a key in a folder", (keys / "client.key").string(), keys},
        {"a key in a folder that is gone", (dir / "gone" / "client.key").string(), dir / "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.app.keystore_key_path = c.key_path;
        // Without this the starts of earlier cases would add up and the count of one would hold
        // for the first case alone.
        h.files_dialog_starts.clear();
        ASSERT_TRUE(h.click("Load certificates from file...", kPage));
        ASSERT_EQ(h.files_dialog_starts.size(), 1u);
        EXPECT_EQ(h.files_dialog_starts[0], c.expected_start);
        // Where the dialog opens changes nothing in the form.
        EXPECT_EQ(h.app.keystore_key_path, c.key_path);
    }
}

TEST_F(CertificateFilesPageTest, RedLinesInformButNeverBlockCreatingTheKeystore) {
    write_pkcs8_key_file(dir / "client.key", key.get(), "password1");
    // Made for the fixture's key, the same one written to client.key, so key and certificate
    // match. It was valid from 400 days to one day before the fixture's clock.
    const auto expired = make_certificate(
        key.get(),
        {.common_name = "Old Client", .valid_from = -400 * kDay, .valid_until = -kDay, .from = now},
        test_pki().intermediate(), test_pki().intermediate_key());
    const auto stranger_key = make_rsa_key();
    // Without an issuer and signed with its own key, this is a root that has nothing to do with
    // the test chain.
    const auto stranger =
        make_certificate(stranger_key.get(), {.common_name = "Stranger Root", .is_ca = true},
                         nullptr, stranger_key.get());
    h.app.keystore_key_path = (dir / "client.key").string();
    h.app.keystore_password = "password1";
    h.app.signed_certificate_pem = certificate_pem(expired.get());
    // The intermediate is followed by a root that did not issue it, which is what the chain line
    // reports.
    h.app.ca_certificates_pem = test_pki().intermediate_pem() + certificate_pem(stranger.get());
    h.frame();

    const ImU32 red = Harness::u32(kErrorRed);
    const std::string dot = " \xC2\xB7 ";
    EXPECT_EQ(
        texts_between(signed_field_bottom(), ca_label_top(), red),
        std::vector<std::string>{"Old Client" + dot + "issued by Kavri Test Intermediate CA" + dot +
                                 "valid until " + date_in(-kDay, now) + dot + "expired"});
    const std::string chain_line =
        "These certificates do not form a chain: Kavri Test Intermediate CA was not issued by "
        "Stranger Root.";
    EXPECT_EQ(texts_between(ca_field_bottom(), mandatory_note_top(), red),
              std::vector<std::string>{chain_line});
    // The red line comes on top of the two summaries, which keep the text colour.
    EXPECT_EQ(texts_between(ca_field_bottom(), mandatory_note_top(), text_colour()).size(), 2u);

    ASSERT_TRUE(h.click("Create keystore", kPage));
    EXPECT_EQ(h.app.keystore_status.text, "Keystore created successfully.");
    EXPECT_EQ(h.app.keystore_status.kind, StatusKind::Success);
    // The name is derived from the key file: client.key gives client-keystore.pfx in the same
    // folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "client-keystore.pfx"));
    EXPECT_NE(h.text(chain_line), nullptr);
}

}  // namespace
}  // namespace kavri::testing
