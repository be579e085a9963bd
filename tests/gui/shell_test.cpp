/*
 * Drives the outer frame of the program: the terms window that comes before everything else, the
 * menu that switches between the two pages, and the scrolling area that holds them. Input goes
 * through the harness frame by frame, and the checks read both the app state and what was drawn.
 * Tests of the terms start from an untouched session, while those of the menu and the page layout
 * accept the terms first. Several look into Dear ImGui's own window and navigation state where the
 * drawn output would not tell enough.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "ui/shell/status.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

// Converts to the packed form in which drawn colours are recorded, so the two can be compared
// exactly.
ImU32 style_color(ImGuiCol slot) {
    return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[slot]);
}

// The path and anchor are spelled out here, so a change of the link target in the program has to
// be repeated in the test.
std::string docs_url() {
    return std::string("https://") + KAVRI_DOCS_HOST +
           "/wiki/spaces/DOC/pages/2162826/REST+API+Documentation"
           "#RESTAPIDocumentation-Certificates";
}

TEST(TermsGateTest, FirstFramesShowOnlyTheTermsWindow) {
    Harness h;
    h.frames(2);
    EXPECT_TRUE(h.visible("I agree"));
    EXPECT_TRUE(h.visible("I decline"));
    EXPECT_TRUE(h.visible("REST API Documentation - Certificates"));
    ASSERT_NE(h.text("Kavri eID Terms"), nullptr);
    EXPECT_EQ(h.text("Kavri eID Terms")->color, Harness::u32(kBrandBlue));
    EXPECT_EQ(h.text("Kavri eID Terms")->font_size, 28.0f);
    EXPECT_EQ(h.text("REST API Documentation - Certificates")->color, Harness::u32(kHyperlinkBlue));
    EXPECT_NE(h.text("Before You Continue"), nullptr);
    EXPECT_EQ(h.frame_fill("I agree"), Harness::u32(kBrandBlue));
    EXPECT_EQ(h.frame_fill("I decline"), Harness::u32(kNearWhite));
    EXPECT_EQ(h.text("I decline")->color, Harness::u32(kBrandBlue));
    const ImRect agree = *h.item_rect("I agree");
    EXPECT_EQ(agree.GetWidth(), 120.0f);
    EXPECT_EQ(agree.GetHeight(), 36.0f);
    // Nothing of the pages and no menu bar.
    EXPECT_EQ(h.item("Generate CSR"), nullptr);
    EXPECT_EQ(h.item("Create keystore"), nullptr);
    EXPECT_EQ(h.text("Validation rules"), nullptr);
}

TEST(TermsGateTest, AgreeShowsMenuWithGenerateCsrSelectedFromTheNextFrame) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("I agree"));
    EXPECT_TRUE(h.app.terms_accepted);
    // Takes the pointer away; -FLT_MAX is Dear ImGui's value for "no mouse". A hovered menu entry
    // is drawn in another colour, and the comparison with ImGuiCol_Header below would fail.
    h.mouse_move(ImVec2(-FLT_MAX, -FLT_MAX));
    EXPECT_EQ(h.item("I agree"), nullptr);
    EXPECT_TRUE(h.visible("Generate CSR"));
    EXPECT_TRUE(h.visible("Create keystore"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    EXPECT_EQ(h.frame_fill("Generate CSR"), style_color(ImGuiCol_Header));
    // An entry that is neither selected nor hovered has no background, hence no fill colour to
    // report.
    EXPECT_EQ(h.frame_fill("Create keystore"), std::nullopt);
    EXPECT_NE(h.text("Validation rules"), nullptr);
    EXPECT_FALSE(h.close_requested());
}

TEST(TermsGateTest, DeclineRequestsCloseAndLeavesTheFlag) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("I decline"));
    // Declining only asks for the window to close; the terms stay unaccepted.
    EXPECT_TRUE(h.close_requested());
    EXPECT_FALSE(h.app.terms_accepted);
}

TEST(TermsGateTest, LinkOpensTheDocumentationPage) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("REST API Documentation - Certificates"));
    // Comparing the whole list also shows that one click opens the page once.
    EXPECT_EQ(h.opened_urls, std::vector<std::string>{docs_url()});
    EXPECT_FALSE(h.app.terms_accepted);
}

TEST(TermsGateTest, KeyboardAloneAcceptsTheTerms) {
    Harness h;
    h.frames(2);
    // Move the keyboard focus onto "I agree" (below the link), then activate it.
    for (int step = 0; step < 4 && !h.app.terms_accepted; ++step) {
        h.press(ImGuiKey_DownArrow);
        if (GImGui->NavId == h.item("I agree")->id) h.press(ImGuiKey_Space);
    }
    EXPECT_TRUE(h.app.terms_accepted);
    EXPECT_FALSE(h.close_requested());
    // Space went to the button alone: the link passed on the way down was not activated.
    EXPECT_TRUE(h.opened_urls.empty());
}

TEST(TermsGateTest, WindowStaysCentredWhateverTheMainWindowSize) {
    Harness h;
    for (const ImVec2 size : {ImVec2(900, 880), ImVec2(1400, 700), ImVec2(500, 600)}) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        h.set_display_size(size);
        // Gives the window time to take its new size and be centred again with it.
        h.frames(3);
        const ImGuiWindow* terms = ImGui::FindWindowByName("Before You Continue");
        ASSERT_NE(terms, nullptr);
        // Half a window can fall between two pixels, hence the tolerance of one.
        EXPECT_NEAR(terms->Pos.x + terms->Size.x / 2.0f, size.x / 2.0f, 1.0f);
        EXPECT_NEAR(terms->Pos.y + terms->Size.y / 2.0f, size.y / 2.0f, 1.0f);
        if (size.x >= 900.0f) {
            // The 760 points are the content width, so the padding on both sides is taken off
            // first.
            EXPECT_EQ(terms->Size.x - 2.0f * terms->WindowPadding.x, 760.0f);
        } else {
            // Too narrow for 760 points: the window shrinks to stay whole in view.
            EXPECT_GE(terms->Pos.x, 8.0f);
            // At a width of 500 the window has to lie between 8 and 492, which leaves it at most
            // 484 wide.
            EXPECT_LE(terms->Pos.x + terms->Size.x, size.x - 8.0f);
        }
    }
}

TEST(TermsGateTest, TitleBarCannotDragTheWindow) {
    Harness h;
    h.frames(3);
    const ImGuiWindow* terms = ImGui::FindWindowByName("Before You Continue");
    ASSERT_NE(terms, nullptr);
    // Copied before the drag, as terms points to the live window and its Pos would follow a move.
    const ImVec2 before = terms->Pos;
    ImGuiIO& io = ImGui::GetIO();
    // A point in the title bar, 40 right of and 8 below the window's corner. It is hovered for one
    // frame before the press, so that the press lands on this window; a window that could be
    // dragged would then move by 100 in both directions.
    io.MousePos = ImVec2(before.x + 40.0f, before.y + 8.0f);
    h.frame();
    io.MouseDown[0] = true;
    h.frame();
    io.MousePos = ImVec2(before.x + 140.0f, before.y + 108.0f);
    h.frames(2);
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_EQ(terms->Pos.x, before.x);
    EXPECT_EQ(terms->Pos.y, before.y);
}

TEST(MenuBarTest, SwitchingModesKeepsBothPages) {
    Harness h;
    h.accept_terms();
    // Both pages get a status at once, so a page that showed the other's message would be caught.
    h.app.csr_status = StatusMessage{"csr page status", StatusKind::Error};
    h.app.keystore_status = StatusMessage{"keystore page status", StatusKind::Success};
    ASSERT_TRUE(h.type_into("##organization", "ACME AB"));
    EXPECT_EQ(h.app.csr_form.organization, "ACME AB");
    EXPECT_NE(h.text("csr page status"), nullptr);
    EXPECT_EQ(h.text("keystore page status"), nullptr);

    ASSERT_TRUE(h.click("Create keystore", "top_panel"));
    EXPECT_EQ(h.app.mode, AppMode::CreateKeystore);
    h.mouse_move(ImVec2(-FLT_MAX, -FLT_MAX));
    EXPECT_NE(h.text("keystore page status"), nullptr);
    EXPECT_EQ(h.text("csr page status"), nullptr);
    EXPECT_EQ(h.frame_fill("Create keystore", "top_panel"), style_color(ImGuiCol_Header));

    ASSERT_TRUE(h.click("Generate CSR"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    // Clicking the entry that is already selected must not toggle it off or reset the page.
    ASSERT_TRUE(h.click("Generate CSR"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    EXPECT_EQ(h.app.csr_form.organization, "ACME AB");
    EXPECT_EQ(h.app.csr_status, (StatusMessage{"csr page status", StatusKind::Error}));
    EXPECT_EQ(h.app.keystore_status, (StatusMessage{"keystore page status", StatusKind::Success}));
    EXPECT_NE(h.text("csr page status"), nullptr);
}

TEST(PageLayoutTest, TallPageScrollsVerticallyOnly) {
    // Only 400 high, so that the page cannot fit and has to scroll.
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f, 400.0f));
    h.accept_terms();
    const ImGuiWindow* scroll = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        // Searched by part of the name, since Dear ImGui builds a child window's name from its
        // parent's name and an id.
        if (std::string(window->Name).find("page_scroll") != std::string::npos) scroll = window;
    }
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->ScrollMax.y, 0.0f);
    EXPECT_TRUE(scroll->ScrollbarY);
    EXPECT_FALSE(scroll->ScrollbarX);
    // The last card is below the panel (clipped text is not drawn) and the wheel reaches it.
    EXPECT_EQ(h.text_containing("5. Private key is AES-256"), nullptr);
    h.mouse_move(ImVec2(450.0f, 300.0f));
    // Far more than needed: Dear ImGui stops at the end of the scroll range, so the surplus does
    // no harm and the test need not know the page height.
    for (int i = 0; i < 20; ++i) h.scroll_wheel(-5.0f);
    // Looked up again because the earlier search belongs to a frame in which the text was clipped.
    const DrawnText* last_rule = h.text_containing("5. Private key is AES-256");
    ASSERT_NE(last_rule, nullptr);
    EXPECT_LT(last_rule->pos.y, 400.0f);
    EXPECT_EQ(scroll->Scroll.x, 0.0f);
}

TEST(PageLayoutTest, VeryNarrowWindowStillLaysOutEveryCard) {
    Harness h;
    h.accept_terms();
    h.app.csr_status = StatusMessage{"a status that cannot fit", StatusKind::Error};
    // Widths at which next to nothing is left for content once margins are taken off, where a
    // computed width could reach zero or less.
    for (const float width : {40.0f, 16.0f}) {
        SCOPED_TRACE(width);
        h.set_display_size(ImVec2(width, 880.0f));
        h.frames(3);
        // Clipped away, but still laid out one below the other.
        const RecordedItem* generate = h.item("Generate Key and CSR");
        const RecordedItem* reset = h.item("Reset Form");
        // Checked through the recorded items and not through drawn text, which is missing once it
        // is clipped.
        ASSERT_NE(generate, nullptr);
        ASSERT_NE(reset, nullptr);
        EXPECT_GT(generate->rect.Min.y, h.item("##organization")->rect.Max.y);
    }
    // Back at a normal size the status and the rules must be drawn again, so the narrow frames
    // left no lasting damage.
    h.set_display_size(ImVec2(900.0f, 880.0f));
    h.frames(3);
    EXPECT_NE(h.text("a status that cannot fit"), nullptr);
    EXPECT_NE(h.text("Validation rules"), nullptr);
}

}  // namespace
}  // namespace kavri::testing
