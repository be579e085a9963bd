/*
 * Exercises the buttons and the feedback note that a finished result offers on the request card
 * and the keystore card. The fixture puts ready-made results straight into the app state, so no
 * key is generated; of the files they name, only the request exists on disk. Each test then clicks
 * through the harness, which records what reached the clipboard and the file manager and can make
 * either of them fail. The checks cover both sides of an action: what left the program, and which
 * note was drawn, where and in which colour.
 */
#include "ui/shell/result_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

constexpr const char* kPage = "page_scroll";

// A click where no widget is.
void click_empty_place(Harness& h) {
    // Press and release get a frame each because Dear ImGui samples the mouse once per frame; set
    // together, the click would be lost. The frame before the press lets the hover state catch up
    // with the new position.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(3.0f, 870.0f);
    h.frame();
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
}

// Read from the style at the time of the call, so the expected colour of an ordinary note follows
// the theme in use.
ImU32 text_colour() {
    return Harness::u32(ImGui::GetStyleColorVec4(ImGuiCol_Text));
}

class ResultActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tall enough for the whole page, result card included.
        h.set_display_size(ImVec2(900.0f, 1400.0f));
        h.accept_terms();
        write_file(request, kRequestBytes);
        // The request bytes are stored in the result as well as in the file. The cases below
        // change only the file, so the two can disagree when the button is pressed.
        h.app.last_generation =
            GenerationResult{dir / "acme ab.key", request, "O=ACME AB", kRequestBytes};
        h.app.keystore_result = KeystoreResult{dir / "acme ab-keystore.pfx", dir / "acme ab.key"};
        // Draws the results once, so a test can ask for rectangles and texts without running a
        // frame first.
        h.frame();
    }

    // Line endings are mixed on purpose: a copy that normalised them would no longer equal these
    // bytes.
    static constexpr const char* kRequestBytes =
        "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\r\n-----END CERTIFICATE REQUEST-----\n";
    ScopedHome home;
    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in declaration
    // order.
    std::filesystem::path request = dir / "acme ab.csr";
    Harness h;
};

TEST_F(ResultActionsTest, RequestCardButtonsFollowItsLabelsInOneRow) {
    const ImRect copy_request = *h.item_rect("Copy request", kPage);
    const ImRect open_folder = *h.item_rect("Open folder", kPage);
    const ImRect copy_path = *h.item_rect("Copy path", kPage);
    // Screen y grows downwards, so a larger y means further down the page.
    EXPECT_GT(copy_request.Min.y,
              h.text("Next step: send the CSR file to Kavri eID partner support.")->pos.y);
    EXPECT_FLOAT_EQ(open_folder.Min.y, copy_request.Min.y);
    EXPECT_FLOAT_EQ(copy_path.Min.y, copy_request.Min.y);
    EXPECT_LT(copy_request.Max.x, open_folder.Min.x);
    EXPECT_LT(open_folder.Max.x, copy_path.Min.x);
    // Inside the result card, whose validation-rules card follows.
    EXPECT_LT(copy_request.Max.y, h.text("Validation rules")->pos.y);
}

TEST_F(ResultActionsTest, RequestCardActionsReachTheDesktopAndSayWhatHappened) {
    struct Case {
        const char* name;
        const char* button;
        std::function<void()> arrange;
        std::vector<std::string> copied;
        std::vector<std::filesystem::path> shown;
        std::string note;  // empty: none
        bool red;
    };
    const std::string request_text = platform::display_path(request);
    // The cases that touch the request file come last because nothing restores it, and the first
    // case needs the original bytes. An empty copied or shown list means that the action must not
    // have got that far.
    const std::vector<Case> cases{
        {"copy request", "Copy request", [] {}, {kRequestBytes}, {}, kCopiedNote, false},
        {"copy path", "Copy path", [] {}, {request_text}, {}, kCopiedNote, false},
        {"open folder: the file manager is the confirmation",
         "Open folder",
         [] {},
         {},
         {request},
         "",
         false},
        {"file manager fails",
         "Open folder",
         [&] { h.file_manager_fails = true; },
         {},
         {},
         kOpenFolderFailedNote,
         true},
        {"clipboard fails",
         "Copy path",
         [&] { h.clipboard_fails = true; },
         {},
         {},
         kClipboardFailedNote,
         true},
        // The file another user could have put in its place: the clipboard never gets it.
        {"request file swapped",
         "Copy request",
         [&] { write_file(request, std::string(kRequestBytes).replace(36, 4, "MIIC")); },
         {},
         {},
         "Could not read " + request_text,
         true},
        {"request file with more after the request",
         "Copy request",
         [&] { write_file(request, std::string(kRequestBytes) + kRequestBytes); },
         {},
         {},
         "Could not read " + request_text,
         true},
        {"request file gone",
         "Copy request",
         [&] { std::filesystem::remove(request); },
         {},
         {},
         "Could not read " + request_text,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The harness adds to these lists on every action, so they are emptied to leave just what
        // this case causes.
        h.copied_texts.clear();
        h.shown_files.clear();
        // The failure is set up after the card was drawn, so it is met at the click. In the
        // swapped case, offset 36 is the first byte after the 35-character BEGIN line and its
        // newline: MIIB becomes MIIC, the file keeps its length, and a comparison of sizes alone
        // would miss it.
        c.arrange();
        ASSERT_TRUE(h.click(c.button, kPage));
        EXPECT_EQ(h.copied_texts, c.copied);
        EXPECT_EQ(h.shown_files, c.shown);
        // The skipped tail resets the failure flags, which is harmless here as the one case
        // without a note sets none.
        if (c.note.empty()) {
            EXPECT_FALSE(h.app.shell.result_action_note.has_value());
            continue;
        }
        const DrawnText* note = h.text(c.note);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->color, c.red ? Harness::u32(kErrorRed) : text_colour());
        // Beside the row of buttons, after the last one.
        const ImRect copy_path = *h.item_rect("Copy path", kPage);
        EXPECT_GT(note->pos.x, copy_path.Max.x);
        EXPECT_GE(note->pos.y, copy_path.Min.y);
        EXPECT_LE(note->pos.y, copy_path.Max.y);

        // No timer: it stays for any number of frames, until the next click anywhere.
        h.frames(5);
        EXPECT_NE(h.text(c.note), nullptr);
        click_empty_place(h);
        EXPECT_EQ(h.text(c.note), nullptr);
        EXPECT_FALSE(h.app.shell.result_action_note.has_value());
        // Cleared for the next case, which would otherwise inherit the failure.
        h.clipboard_fails = false;
        h.file_manager_fails = false;
    }
}

TEST_F(ResultActionsTest, KeystoreCardOffersTheKeystoreItsFolderAndPath) {
    h.app.mode = AppMode::CreateKeystore;
    h.frame();
    EXPECT_EQ(h.item("Copy request", kPage), nullptr);
    const std::filesystem::path keystore = h.app.keystore_result->keystore_path;

    ASSERT_TRUE(h.click("Copy path", kPage));
    // The path copied is the keystore's, not that of the key file held in the same result.
    EXPECT_EQ(h.copied_texts, std::vector<std::string>{platform::display_path(keystore)});
    const DrawnText* note = h.text(kCopiedNote);
    ASSERT_NE(note, nullptr);
    EXPECT_GT(note->pos.y,
              h.text("The keystore uses the same password as the private key.")->pos.y);

    ASSERT_TRUE(h.click("Open folder", kPage));
    EXPECT_EQ(h.shown_files, std::vector<std::filesystem::path>{keystore});
    // A successful Open folder leaves no note of its own, and the click also removes the one from
    // Copy path.
    EXPECT_EQ(h.text(kCopiedNote), nullptr);

    // A note of the keystore card is not shown on the request card.
    ASSERT_TRUE(h.click("Copy path", kPage));
    // The mode is set directly instead of through the menu: a click there would clear the note by
    // itself and prove nothing about which card it belongs to.
    h.app.mode = AppMode::GenerateCsr;
    h.frame();
    EXPECT_EQ(h.text(kCopiedNote), nullptr);
}

}  // namespace
}  // namespace kavri::testing
