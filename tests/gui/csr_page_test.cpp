/*
 * Works the certificate request page as a user would and checks the form, the status message, the
 * files written and what was drawn. Tests either type into fields by their toolkit labels or fill
 * the form directly and run a frame so that the page takes the values up. Clicks and typing run
 * frames of their own, so a check placed right after one sees the page as that action left it.
 * Many tests rely on this to show that a result appears, or an old one disappears, without a
 * further frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "harness.h"
#include "temp_dir.h"
#include "ui/shell/widgets.h"
#include "valid_csr_form.h"

namespace kavri::testing {
namespace {

constexpr const char* kGenerate = "Generate Key and CSR";
// The fill expected of the Generate button while the form does not pass its quick checks.
const ImVec4 kDisabledGrey = rgb(102, 100, 105);

// Labels are plain texts, not widgets, so the pointer is moved onto the drawn string.
void hover_drawn_text(Harness& h, const std::string& text) {
    const DrawnText* drawn = h.text(text);
    // A failed assertion leaves this helper and not the test that called it; the test goes on and
    // its next check fails too.
    ASSERT_NE(drawn, nullptr) << text;
    // The drawn position is the top left corner of the text, so the pointer is put a little to the
    // right and half a line down, inside the letters.
    h.mouse_move(ImVec2(drawn->pos.x + 2.0f, drawn->pos.y + drawn->font_size / 2.0f));
}

bool tooltip_shown(const Harness& h) {
    // The toolkit draws tooltips in windows of its own whose names start with "##Tooltip", so the
    // window name tells a hint from text on the page.
    return std::ranges::any_of(h.texts(), [](const DrawnText& drawn) {
        return drawn.window.find("##Tooltip") != std::string::npos;
    });
}

// The password has nine characters, above the minimum of eight, so a test that wants a refusal has
// to change the form itself.
void fill_valid_form(CsrForm& form, const std::filesystem::path& output_dir) {
    fill_valid_csr_form(form, "password1", output_dir.string());
}

class CsrPageTest : public ::testing::Test {
  protected:
    void SetUp() override { h.accept_terms(); }

    // Built before the harness and destroyed after it, as is the output folder, so both are there
    // for as long as the application runs.
    ScopedHome home;
    TempDir out;
    Harness h;
};

TEST_F(CsrPageTest, PrefixFollowsOrganisationUntilEditedAndAgainAfterReset) {
    EXPECT_EQ(h.app.csr_form.file_prefix, "");

    // The prefix is the organisation in lower case with a hyphen for the blank: "ACME AB" gives
    // "acme-ab".
    ASSERT_TRUE(h.type_into("##organization", "ACME AB"));
    EXPECT_EQ(h.app.csr_form.file_prefix, "acme-ab");
    EXPECT_NE(h.text("acme-ab"), nullptr) << "the derived prefix shows in the field at once";

    // type_into adds to the text already there, so the prefix becomes "acme-ab-keys". From then on
    // the edit flag keeps the organisation from overwriting it.
    ASSERT_TRUE(h.type_into("##file_prefix", "-keys"));
    EXPECT_TRUE(h.app.csr_form.prefix_edited);
    ASSERT_TRUE(h.type_into("##organization", " Group"));
    EXPECT_EQ(h.app.csr_form.organization, "ACME AB Group");
    EXPECT_EQ(h.app.csr_form.file_prefix, "acme-ab-keys");

    // Clearing the prefix by hand keeps it empty.
    ASSERT_TRUE(h.replace_text("##file_prefix", ""));
    // An extra frame gives the page the chance to derive the prefix again, which it must not do
    // just because the field is empty.
    h.frame();
    EXPECT_EQ(h.app.csr_form.file_prefix, "");

    ASSERT_TRUE(h.click("Reset Form"));
    EXPECT_FALSE(h.app.csr_form.prefix_edited);
    EXPECT_EQ(h.app.csr_form.organization, "");
    // Reset has cleared the edit flag, so the prefix follows the organisation once more.
    ASSERT_TRUE(h.type_into("##organization", "Beta Corp"));
    EXPECT_EQ(h.app.csr_form.file_prefix, "beta-corp");
}

TEST_F(CsrPageTest, ResetFormRestoresDefaultsAndClearsOutcomeInTheSameFrame) {
    fill_valid_form(h.app.csr_form, out.path());
    h.app.csr_form.encrypt_private_key = false;
    h.app.csr_status = StatusMessage{"Earlier outcome", StatusKind::Error};
    // The result is made up and no files are written; it is there to have the card drawn.
    h.app.last_generation = GenerationResult{out / "a.key", out / "a.csr", "O=ACME AB", ""};
    h.frame();
    // Both texts must be seen before the reset, or their absence afterwards would prove nothing.
    ASSERT_NE(h.text("Generated Files"), nullptr);
    ASSERT_NE(h.text("Earlier outcome"), nullptr);

    // No frame is run between this click and the checks, so form, status and card must all be
    // reset in the frame that handles the click.
    ASSERT_TRUE(h.click("Reset Form"));
    const CsrForm& form = h.app.csr_form;
    EXPECT_EQ(form.organization, "");
    EXPECT_EQ(form.password, "");
    EXPECT_EQ(form.country, "SE");
    EXPECT_EQ(form.key_size, 4096u);
    EXPECT_TRUE(form.encrypt_private_key);
    // Compared with a fresh form rather than a fixed text, so the test holds wherever the default
    // folder lies.
    EXPECT_EQ(form.output_dir, CsrForm{}.output_dir);
    EXPECT_EQ(h.app.csr_status, StatusMessage{});
    EXPECT_FALSE(h.app.last_generation.has_value());
    EXPECT_EQ(h.text("Generated Files"), nullptr);
    EXPECT_EQ(h.text("Earlier outcome"), nullptr);
}

TEST_F(CsrPageTest, GenerateButtonFollowsTheQuickChecks) {
    struct Case {
        const char* name;
        bool encrypt;
        const char* password;
        const char* country;
        bool enabled;
    };
    const Case cases[] = {
        {"password given", true, "password1", "SE", true},
        {"encryption on, empty password", true, "", "SE", false},
        {"lower-case country", true, "password1", "se", false},
        {"encryption off, empty password", false, "", "SE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The click of an earlier case may have left a message, which would spoil the check for an
        // empty one.
        h.app.csr_status = {};
        fill_valid_form(h.app.csr_form, out.path());
        h.app.csr_form.encrypt_private_key = c.encrypt;
        h.app.csr_form.password = c.password;
        h.app.csr_form.confirm_password = c.password;
        h.app.csr_form.country = c.country;
        // A relative folder passes the quick checks but stops the action before any key is made.
        h.app.csr_form.output_dir = "relative/keys";
        h.frame();

        const RecordedItem* button = h.item(kGenerate);
        ASSERT_NE(button, nullptr);
        // A password is required only while encryption is on: the last case has none and is
        // enabled. The country must be in capitals, so "se" disables the button.
        EXPECT_EQ(button->disabled, !c.enabled);
        EXPECT_EQ(h.frame_fill(kGenerate), Harness::u32(c.enabled ? kBrandBlue : kDisabledGrey));

        ASSERT_TRUE(h.click(kGenerate));
        // The message shows that the click reached the action. With the button disabled the same
        // click has no effect and the status stays empty.
        EXPECT_EQ(h.app.csr_status.text,
                  c.enabled ? "Output folder must be an absolute path." : "");
    }
}

TEST_F(CsrPageTest, ShortPasswordIsReportedInRedOnClick) {
    fill_valid_form(h.app.csr_form, out.path());
    // Seven characters, one too few. The quick checks let this through, so the button can be
    // clicked and the length is refused by the action.
    h.app.csr_form.password = "seven77";
    h.app.csr_form.confirm_password = "seven77";
    h.frame();
    ASSERT_TRUE(h.click(kGenerate));
    const DrawnText* status = h.text("Password must be at least 8 characters.");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->color, Harness::u32(kErrorRed));
    EXPECT_EQ(h.app.csr_status.kind, StatusKind::Error);
}

TEST_F(CsrPageTest, GenerationShowsOutcomeInTheClickFrameAndNextClickRemovesTheCard) {
    fill_valid_form(h.app.csr_form, out.path());
    h.app.csr_form.key_size = 4096;
    h.frame();
    ASSERT_NE(h.text("4096 bits"), nullptr);
    // The first click opens the list and the second picks from it, which must change the form and
    // the text shown in the closed box.
    ASSERT_TRUE(h.click("##key_size"));
    ASSERT_TRUE(h.click("2048 bits"));
    ASSERT_EQ(h.app.csr_form.key_size, 2048u);
    EXPECT_NE(h.text("2048 bits"), nullptr);

    // Creates a real key and request. The checks that follow read the frame of the click itself.
    ASSERT_TRUE(h.click(kGenerate));
    const DrawnText* status = h.text("CSR and private key generated successfully.");
    ASSERT_NE(status, nullptr) << h.app.csr_status.text;
    EXPECT_EQ(status->color, Harness::u32(kSuccessGreen));
    EXPECT_NE(h.text("Generated Files"), nullptr);
    // Both file names come from the prefix "acme-ab", with the ending added for each kind.
    EXPECT_NE(h.text("Private key: " + (out / "acme-ab.key").string()), nullptr);
    EXPECT_NE(h.text("CSR: " + (out / "acme-ab.csr").string()), nullptr);
    // The organisation identifier is shown by its number, 2.5.4.97. The common name and unit are
    // not part of this subject.
    EXPECT_NE(h.text("Subject DN: O=ACME AB, 2.5.4.97=559123-4567, C=SE"), nullptr);
    // The last line lies below the fold; the toolkit draws nothing it clips away.
    h.scroll_wheel(-10.0f);
    EXPECT_NE(h.text("Next step: send the CSR file to Kavri eID partner support."), nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "acme-ab.key"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "acme-ab.csr"));

    // The same form again is refused, and the earlier card is gone in that very frame.
    ASSERT_TRUE(h.click(kGenerate));
    // Files from the first run are not overwritten. Only the start of the message is matched, up
    // to the name of the key file.
    const DrawnText* refusal = h.text_containing("Output files already exist (acme-ab.key");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->color, Harness::u32(kErrorRed));
    EXPECT_EQ(h.text("Generated Files"), nullptr);
    EXPECT_EQ(h.text_containing("Private key: "), nullptr);
}

TEST_F(CsrPageTest, PasswordRowsFollowEncryptionAndKeepTheirText) {
    h.frame();
    ASSERT_TRUE(h.type_into("##password", "hunter22"));
    // The masked field draws with the toolkit's password font, never the body font.
    const DrawnText* shown = h.text("hunter22");
    ASSERT_NE(shown, nullptr);
    // In password mode the toolkit is still given the real text and replaces each character by its
    // font, which is why the clear text is found among the drawn strings.
    EXPECT_EQ(shown->font, &GImGui->InputTextPasswordFont);
    EXPECT_TRUE(h.visible("##confirm_password"));

    ASSERT_TRUE(h.click("Password-protect private key"));
    EXPECT_FALSE(h.app.csr_form.encrypt_private_key);
    EXPECT_EQ(h.item("##password"), nullptr);
    EXPECT_EQ(h.item("##confirm_password"), nullptr);
    // The search is for the whole string, so the label of the check box, which starts with the
    // same word, does not count.
    EXPECT_EQ(h.text("Password"), nullptr);

    ASSERT_TRUE(h.click("Password-protect private key"));
    EXPECT_TRUE(h.visible("##password"));
    // Hiding the rows leaves the form alone, so the password is back when the box is ticked again.
    EXPECT_EQ(h.app.csr_form.password, "hunter22");
}

TEST_F(CsrPageTest, BrowseStartsInTheTypedFolderAndCancelKeepsTheField) {
    h.app.csr_form.output_dir = "";
    h.frame();
    ASSERT_TRUE(h.click("Browse..."));
    // The harness records each start folder. No folder has been set for it to pick, which stands
    // for a cancelled dialog, and the empty field gives an empty start path.
    ASSERT_EQ(h.folder_dialog_starts.size(), 1u);
    EXPECT_EQ(h.folder_dialog_starts[0], std::filesystem::path{});
    EXPECT_EQ(h.app.csr_form.output_dir, "");

    // The start folder is the text as typed, surrounding blanks included.
    h.app.csr_form.output_dir = " /srv/keys ";
    // The byte FF cannot occur in UTF-8. It is replaced in the form by the replacement character
    // U+FFFD, whose bytes are EF BF BD.
    h.folder_to_pick = std::filesystem::path("/srv/picked\xff");
    ASSERT_TRUE(h.click("Browse..."));
    ASSERT_EQ(h.folder_dialog_starts.size(), 2u);
    EXPECT_EQ(h.folder_dialog_starts[1], std::filesystem::path(" /srv/keys "));
    EXPECT_EQ(h.app.csr_form.output_dir, "/srv/picked\xEF\xBF\xBD");
}

TEST_F(CsrPageTest, LabelsShowTheirExamplesOnHover) {
    struct Case {
        const char* label;
        const char* hover;
    };
    const Case cases[] = {
        {"Common Name (CN)", "Example: Document signing service"},
        {"Organisational Unit (OU)", "Example: Production"},
        {"Organisation Name (O) *", "Legal company name, for example ACME AB"},
        {"Organisation Identifier *", "Encoded as OID 2.5.4.97, for example 559123-4567"},
        {"Country (C) *", "Two-letter ISO code, for example SE"},
        {"Key Size", "4096 is recommended for this tool"},
    };
    h.frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The hint must not be on screen before its label is hovered, otherwise finding it
        // afterwards would say nothing.
        EXPECT_EQ(h.text(c.hover), nullptr);
        hover_drawn_text(h, c.label);
        EXPECT_NE(h.text(c.hover), nullptr);
    }
    // Shows that the helper does recognise a tooltip, so that the opposite check below means
    // something.
    EXPECT_TRUE(tooltip_shown(h));
    // Rows without an explanation have none.
    hover_drawn_text(h, "Output Folder");
    EXPECT_FALSE(tooltip_shown(h));
}

TEST_F(CsrPageTest, FieldsAndButtonsHaveTheirSizesAndTheGridItsSpacing) {
    struct Case {
        const char* id;
        float width;
    };
    const Case fields[] = {
        {"##common_name", 560.0f},  {"##organizational_unit", 560.0f},
        {"##organization", 560.0f}, {"##organization_identifier", 560.0f},
        {"##country", 80.0f},       {"##key_size", 180.0f},
        {"##password", 560.0f},     {"##confirm_password", 560.0f},
        {"##output_dir", 440.0f},   {"##file_prefix", 300.0f},
    };
    h.frame();
    for (const Case& c : fields) {
        SCOPED_TRACE(c.id);
        const auto rect = h.item_rect(c.id);
        ASSERT_TRUE(rect.has_value());
        EXPECT_FLOAT_EQ(rect->GetWidth(), c.width);
    }

    // Fields stand 10 points after the 220-point label cell, rows 12 points apart.
    const ImRect common_name = *h.item_rect("##common_name");
    const ImRect unit = *h.item_rect("##organizational_unit");
    ASSERT_NE(h.text("Common Name (CN)"), nullptr);
    // The label stands at the left edge of its cell, so the distance is 220 for the cell plus 10
    // for the gap.
    EXPECT_FLOAT_EQ(common_name.Min.x - h.text("Common Name (CN)")->pos.x, 230.0f);
    EXPECT_FLOAT_EQ(unit.Min.x, common_name.Min.x);
    EXPECT_FLOAT_EQ(unit.Min.y - common_name.Max.y, 12.0f);
    // The field shares its row with the Browse button and is narrower, yet it starts in the same
    // column.
    EXPECT_FLOAT_EQ(h.item_rect("##output_dir")->Min.x, common_name.Min.x);

    const ImRect generate = *h.item_rect(kGenerate);
    // The width is a minimum, so the button may grow with its text, while the height is fixed.
    EXPECT_GE(generate.GetWidth(), 220.0f);
    EXPECT_FLOAT_EQ(generate.GetHeight(), 38.0f);
    const ImRect reset = *h.item_rect("Reset Form");
    EXPECT_FLOAT_EQ(reset.GetWidth(), 140.0f);
    EXPECT_FLOAT_EQ(reset.GetHeight(), 38.0f);
    EXPECT_EQ(h.frame_fill("Reset Form"), Harness::u32(kNearWhite));
    EXPECT_EQ(h.text("Reset Form")->color, Harness::u32(kBrandBlue));
}

TEST_F(CsrPageTest, EveryWidgetHasItsOwnId) {
    // With a result set, the widgets of the result card are on the page too and take part in the
    // comparison.
    h.app.last_generation = GenerationResult{out / "a.key", out / "a.csr", "O=A", ""};
    h.frame();
    std::unordered_set<ImGuiID> seen;
    for (const RecordedItem& item : h.items()) {
        // Items without an id all have 0 and would count as duplicates of each other.
        if (item.id == 0) continue;
        // insert reports false when the id was there already. The toolkit tells widgets apart by
        // id alone, so two with the same one would react to each other's input.
        EXPECT_TRUE(seen.insert(item.id).second) << "duplicate id in " << item.window;
    }
    // Makes sure that the page itself was drawn and the loop did not run over an empty list.
    EXPECT_NE(h.item("##common_name"), nullptr);
}

}  // namespace
}  // namespace kavri::testing
