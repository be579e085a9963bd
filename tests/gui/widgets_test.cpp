/*
 * Draws single widgets or whole pages through a Harness and checks the recorded texts and item
 * rectangles. A test sets custom_frame or the app mode, advances frames, then looks records up by
 * their text. The status tests share a helper that puts a message between two marker texts, so its
 * effect on layout shows in where the second marker lands. Pointers to records last only until the
 * next frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "ui/shell/status.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

// The item that the text label drawn at `text`'s position registered.
const RecordedItem* text_item(const Harness& h, const DrawnText& text) {
    // Plain text items carry id 0 in ImGui, so a widget with an id at the same corner is passed
    // over. The corner is compared exactly, and no match gives null.
    for (const RecordedItem& item : h.items()) {
        if (item.id == 0 && item.rect.Min.x == text.pos.x && item.rect.Min.y == text.pos.y) {
            return &item;
        }
    }
    return nullptr;
}

// A null status leaves only the two markers, which gives the layout to compare with. The lambda
// keeps the pointer, not the message, so the message must stay alive for every frame drawn while
// this custom_frame is set.
void draw_between_markers(Harness& h, const StatusMessage* status) {
    h.custom_frame = [status] {
        ImGui::TextUnformatted("above");
        if (status != nullptr) render_status(*status);
        ImGui::TextUnformatted("below");
    };
    h.frames(2);
}

// The position of "below" without a status is the baseline. Exact equality also catches an empty
// item of zero height, which would still add ImGui's item spacing. The non-empty message at the
// end must push the marker down, which proves that the comparison can notice a difference.
TEST(RenderStatusTest, EmptyTextDrawsNothingAndTakesNoSpace) {
    Harness h;
    draw_between_markers(h, nullptr);
    const float below_without_status = h.text("below")->pos.y;
    for (const StatusKind kind : {StatusKind::Neutral, StatusKind::Success, StatusKind::Error}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const StatusMessage empty{"", kind};
        draw_between_markers(h, &empty);
        EXPECT_EQ(h.texts().size(), 2u);
        EXPECT_EQ(h.text("below")->pos.y, below_without_status);
    }
    const StatusMessage shown{"shown", StatusKind::Neutral};
    draw_between_markers(h, &shown);
    EXPECT_GT(h.text("below")->pos.y, below_without_status);
}

TEST(RenderStatusTest, ColourFollowsTheKind) {
    struct Case {
        StatusKind kind;
        ImVec4 color;
    };
    const std::vector<Case> cases{
        {StatusKind::Error, kErrorRed},
        {StatusKind::Success, kSuccessGreen},
        {StatusKind::Neutral, kSuccessGreen},
    };
    Harness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const StatusMessage status{"Something happened.", c.kind};
        draw_between_markers(h, &status);
        const DrawnText* drawn = h.text("Something happened.");
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->color, Harness::u32(c.color));
        EXPECT_EQ(drawn->font_size, 18.0f);
    }
}

TEST(RenderStatusTest, LongTextWrapsInsideTwelvePointMargins) {
    Harness h(KavriCsrApp::new_app(), ImVec2(300.0f, 600.0f));
    const StatusMessage status{
        "Keystore created successfully. Warning: Could not save app settings: Could not write "
        "the settings file",
        StatusKind::Success};
    draw_between_markers(h, &status);
    const DrawnText* drawn = h.text(status.text);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->wrapped);
    // The margins count from the content area, inside the window padding. For a window at x 0 that
    // is 300 wide with padding 8, the text must start at 0 + 8 + 12 = 20 and end no further right
    // than 300 - 8 - 12 = 280.
    const ImGuiWindow* window = ImGui::FindWindowByName("##custom_frame");
    const float content_left = window->Pos.x + window->WindowPadding.x;
    const float content_right = window->Pos.x + window->Size.x - window->WindowPadding.x;
    EXPECT_EQ(drawn->pos.x, content_left + 12.0f);
    const RecordedItem* item = text_item(h, *drawn);
    ASSERT_NE(item, nullptr);
    EXPECT_LE(item->rect.Max.x, content_right - 12.0f);
    EXPECT_GE(item->rect.GetHeight(), 2.0f * ImGui::GetTextLineHeight());
    EXPECT_EQ(drawn->color, Harness::u32(kSuccessGreen));
}

TEST(RenderStatusTest, ErrorChainShowsOnlyTheOuterMessage) {
    Harness h;
    const Error chain("Failed to sign CSR", Error("Could not hash", Error("inner failure")));
    const StatusMessage status = error_status(chain);
    draw_between_markers(h, &status);
    // Two markers and one message make three texts, so an inner error drawn as its own text would
    // fail here, and one appended to the message would fail the comparison below.
    ASSERT_EQ(h.texts().size(), 3u);
    EXPECT_EQ(h.texts()[1].text, "Failed to sign CSR");
    EXPECT_EQ(h.texts()[1].color, Harness::u32(kErrorRed));
}

TEST(FormLabelTest, HoverCountsOnTheTextOnlyAndTheCellIs220Wide) {
    Harness h;
    h.custom_frame = [] {
        if (add_form_label("Key Size").hovered) ImGui::SetTooltip("label hover text");
        // No spacing is added, so the button's left edge is the right edge of the label cell and
        // measures its width.
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::Button("field");
    };
    h.frames(2);
    const DrawnText* label = h.text("Key Size");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, Harness::u32(kBlack));
    EXPECT_EQ(label->font, fonts().body_bold);
    const ImVec2 cell_min = ImGui::FindWindowByName("##custom_frame")->ContentRegionRect.Min;
    EXPECT_EQ(h.item_rect("field")->Min.x, cell_min.x + 220.0f);

    const ImVec2 label_pos = label->pos;  // the records are replaced by the next frame
    h.mouse_move(ImVec2(label_pos.x + 10.0f, label_pos.y + 8.0f));
    EXPECT_NE(h.text("label hover text"), nullptr);
    // An offset of 200 is inside the 220 wide cell but right of the short text, so the tooltip
    // must be gone.
    h.mouse_move(ImVec2(cell_min.x + 200.0f, label_pos.y + 8.0f));
    EXPECT_EQ(h.text("label hover text"), nullptr);
}

TEST(ValidationRulesTest, EachPageEndsWithItsRules) {
    struct Case {
        AppMode mode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {AppMode::GenerateCsr,
         {"1. O, organisationIdentifier (OID 2.5.4.97), and C are mandatory.",
          "2. C must be exactly two uppercase letters.",
          "3. O and OU cannot contain: < > ~ ! @ # $ % ^ * / \\ ( ) ? . , &  \u2014  CN is "
          "optional and unrestricted.",
          "4. Defaults to 4096-bit RSA; 2048 and 3072 also accepted.",
          "5. Private key is AES-256 encrypted when a password is supplied (min. 8 chars)."}},
        {AppMode::CreateKeystore,
         {"1. The signed certificate field must contain exactly 1 PEM certificate.",
          "2. The signed certificate must match the selected private key.",
          "3. The root CA and intermediate certificate field must contain exactly 2 PEM "
          "certificates.",
          "4. The .pfx file is saved next to the private key using the same password.",
          "5. If the target file name already exists, the app adds -2, -3, and so on."}},
    };
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f, 2000.0f));
    h.accept_terms();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        h.app.mode = c.mode;
        h.frames(3);
        const auto& texts = h.texts();
        const auto title = std::ranges::find(texts, "Validation rules", &DrawnText::text);
        ASSERT_NE(title, texts.end());
        EXPECT_EQ(title->color, Harness::u32(kBrandBlue));
        EXPECT_EQ(title->font_size, 16.0f);
        // The loop below reads title[1] to title[5], so the title and five more texts must exist
        // before it runs.
        ASSERT_GE(texts.end() - title, 6);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(title[static_cast<std::ptrdiff_t>(i) + 1].text, c.lines[i]);
        }
        EXPECT_EQ(texts.end() - title, 6) << "the rules card is the last thing on the page";
    }
}

}  // namespace
}  // namespace kavri::testing
