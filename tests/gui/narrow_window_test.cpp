#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "temp_dir.h"
#include "ui/shell/blocking_action.h"
#include "valid_csr_form.h"

namespace kavri::testing {
namespace {

constexpr const char* kPage = "page_scroll";
constexpr const char* kTerms = "Before You Continue";
constexpr float kCardInset = 24.0f;  // the card's indent and inner margin

ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    }
    return nullptr;
}

// The rectangle of a drawn text item: the recorded item that starts where the text was drawn.
std::optional<ImRect> text_rect(const Harness& h, std::string_view text) {
    const DrawnText* drawn = h.text(text);
    if (drawn == nullptr) return std::nullopt;
    for (const RecordedItem& item : h.items()) {
        if (item.id == 0 && item.rect.Min.x == drawn->pos.x && item.rect.Min.y == drawn->pos.y) {
            return item.rect;
        }
    }
    return std::nullopt;
}

// Scrolls the page so that the button sits at the bottom edge of the view, with the space below
// it out of sight, and clicks it there.
void click_at_bottom_edge(Harness& h, const char* label) {
    ImGuiWindow* page = window_named(kPage);
    ASSERT_NE(page, nullptr);
    const std::optional<ImRect> rect = h.item_rect(label, kPage);
    ASSERT_TRUE(rect.has_value());
    ImGui::SetScrollY(page, page->Scroll.y + rect->Max.y - page->InnerClipRect.Max.y + 1.0f);
    h.frames(2);
    const ImRect shown = *h.item_rect(label, kPage);
    ASSERT_LE(shown.Max.y, page->InnerClipRect.Max.y);
    ASSERT_GT(shown.Max.y + 20.0f, page->InnerClipRect.Max.y);
    h.mouse_move(shown.GetCenter());
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frame();
}

struct RowEnd {
    const char* label;
    bool text;  // a drawn text rather than a widget
};

// Every row's last widget ends inside its card, whatever the window's width, and at the default
// width every field keeps its specified width.
TEST(NarrowWindowTest, EachFormRowKeepsItsTrailingWidgetInView) {
    ScopedHome home;
    Harness h;
    h.accept_terms();
    const std::vector<RowEnd> csr_rows{
        {"##common_name", false},
        {"##organizational_unit", false},
        {"##organization", false},
        {"##organization_identifier", false},
        {"##country", false},
        {"##key_size", false},
        {"Enabled by default", true},
        {"##password", false},
        {"##confirm_password", false},
        {"Browse...", false},
        {"Files saved as <prefix>.key and <prefix>.csr", true},
        {"Reset Form", false},
    };
    const std::vector<RowEnd> keystore_rows{
        {"Browse...", false},
        {"##keystore_password", false},
        {"##signed_certificate_pem", false},
        {"##ca_certificates_pem", false},
        {"Create keystore", false},
    };
    for (const float width : {480.0f, 640.0f, 900.0f}) {
        h.set_display_size(ImVec2(width, 880.0f));
        for (const AppMode mode : {AppMode::GenerateCsr, AppMode::CreateKeystore}) {
            h.app.mode = mode;
            h.frames(4);
            const ImGuiWindow* page = window_named(kPage);
            ASSERT_NE(page, nullptr);
            const float card_right = page->InnerClipRect.Max.x - kCardInset + 0.5f;
            for (const RowEnd& row : mode == AppMode::GenerateCsr ? csr_rows : keystore_rows) {
                SCOPED_TRACE(::testing::Message() << width << " wide, " << row.label);
                const std::optional<ImRect> rect =
                    row.text ? text_rect(h, row.label) : h.item_rect(row.label, kPage);
                ASSERT_TRUE(rect.has_value());
                EXPECT_LE(rect->Max.x, card_right);
                EXPECT_GT(rect->GetWidth(), 0.0f);
            }
        }
    }
    // The default width keeps the specified sizes.
    h.app.mode = AppMode::GenerateCsr;
    h.frames(2);
    for (const auto& [label, field_width] :
         std::vector<std::pair<const char*, float>>{{"##common_name", 560.0f},
                                                    {"##password", 560.0f},
                                                    {"##country", 80.0f},
                                                    {"##key_size", 180.0f},
                                                    {"##output_dir", 440.0f},
                                                    {"##file_prefix", 300.0f}}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(h.item_rect(label, kPage)->GetWidth(), field_width);
    }
    h.app.mode = AppMode::CreateKeystore;
    h.frames(2);
    EXPECT_EQ(h.item_rect("##keystore_key_path", kPage)->GetWidth(), 440.0f);
    EXPECT_EQ(h.item_rect("##keystore_password", kPage)->GetWidth(), 560.0f);
}

TEST(NarrowWindowTest, TermsWindowFitsA640PointWindowAndKeeps760PointsWhereThereIsRoom) {
    {
        Harness wide(KavriCsrApp::new_app(), ImVec2(900.0f, 880.0f));
        wide.frames(3);
        const ImGuiWindow* terms = window_named(kTerms);
        ASSERT_NE(terms, nullptr);
        EXPECT_EQ(terms->Size.x - 2.0f * terms->WindowPadding.x, 760.0f);
    }
    Harness h(KavriCsrApp::new_app(), ImVec2(640.0f, 480.0f));
    h.frames(3);
    const ImGuiWindow* terms = window_named(kTerms);
    ASSERT_NE(terms, nullptr);
    EXPECT_GE(terms->Pos.x, 0.0f);
    EXPECT_GE(terms->Pos.y, 0.0f);
    EXPECT_LE(terms->Pos.x + terms->Size.x, 640.0f);
    EXPECT_LE(terms->Pos.y + terms->Size.y, 480.0f);
    for (const char* button : {"I agree", "I decline"}) {
        SCOPED_TRACE(button);
        const RecordedItem* item = h.item(button, kTerms);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->clip.Contains(item->rect));
        EXPECT_EQ(item->rect.GetWidth(), 120.0f);
    }
    ASSERT_TRUE(h.click("I agree"));
    EXPECT_TRUE(h.app.terms_accepted);
}

TEST(NarrowWindowTest, TermsWindowStartsWithTheKeyboardOnIAgree) {
    {
        Harness h;
        h.frames(2);
        EXPECT_EQ(GImGui->NavId, h.item("I agree")->id);
        EXPECT_FALSE(GImGui->NavDisableHighlight) << "the focus is shown";
        h.press(ImGuiKey_Space);
        EXPECT_TRUE(h.app.terms_accepted);
    }
    {
        Harness h;
        h.frames(2);
        h.press(ImGuiKey_Enter);
        EXPECT_TRUE(h.app.terms_accepted);
    }
    Harness h;
    h.frames(2);
    const std::vector<std::pair<int, const char*>> steps{
        {0, "I decline"},
        {0, "REST API Documentation - Certificates"},
        {0, "I agree"},
        {Harness::kShift, "REST API Documentation - Certificates"},
        {Harness::kShift, "I decline"},
    };
    for (const auto& [modifiers, expected] : steps) {
        SCOPED_TRACE(expected);
        h.press(ImGuiKey_Tab, modifiers);
        h.frame();
        EXPECT_EQ(GImGui->NavId, h.item(expected)->id);
    }
    h.press(ImGuiKey_Enter);
    EXPECT_TRUE(h.close_requested());
    EXPECT_FALSE(h.app.terms_accepted);
}

// A click on the empty background behind the terms window leaves the keyboard with that window:
// Tab and Enter still reach "I agree".
TEST(NarrowWindowTest, KeyboardStaysWithTheTermsWindowAfterAClickOnTheBackground) {
    Harness h;
    h.frames(2);
    const ImVec2 background(12.0f, 12.0f);
    ASSERT_NE(window_named(kTerms), nullptr);
    ASSERT_FALSE(window_named(kTerms)->Rect().Contains(background));
    ImGuiIO& io = ImGui::GetIO();
    h.mouse_move(background);
    io.MouseDown[0] = true;
    h.frame();
    io.MouseDown[0] = false;
    h.frames(2);
    ASSERT_FALSE(h.app.terms_accepted);

    h.press(ImGuiKey_Tab);
    h.press(ImGuiKey_Tab, Harness::kShift);
    h.frame();
    EXPECT_EQ(GImGui->NavId, h.item("I agree")->id);
    h.press(ImGuiKey_Enter);
    EXPECT_TRUE(h.app.terms_accepted);
}

TEST(NarrowWindowTest, OutcomeOfAnActionScrollsIntoViewOnAShortWindow) {
    ScopedHome home;
    TempDir out;
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f, 700.0f));
    h.accept_terms();
    fill_valid_csr_form(h.app.csr_form, "password1", out.path().string());
    h.frame();
    click_at_bottom_edge(h, "Generate Key and CSR");
    h.frames(2);
    const DrawnText* status = h.text("CSR and private key generated successfully.");
    ASSERT_NE(status, nullptr);
    const ImGuiWindow* page = window_named(kPage);
    ASSERT_NE(page, nullptr);
    EXPECT_GE(status->pos.y, page->InnerClipRect.Min.y);
    EXPECT_LE(status->pos.y + status->font_size, page->InnerClipRect.Max.y);
    // As much of the result card as fits below it: here all of it.
    const DrawnText* next_step =
        h.text("Next step: send the CSR file to Kavri eID partner support.");
    ASSERT_NE(next_step, nullptr);
    EXPECT_LE(next_step->pos.y + next_step->font_size, page->InnerClipRect.Max.y);

    // The keystore page's failure as well.
    ASSERT_TRUE(h.click("Create keystore", "top_panel"));
    h.frames(2);
    click_at_bottom_edge(h, "Create keystore");
    h.frames(2);
    const DrawnText* failure = h.text(h.app.keystore_status.text);
    ASSERT_NE(failure, nullptr);
    EXPECT_LE(failure->pos.y + failure->font_size, page->InnerClipRect.Max.y);
}

TEST(NarrowWindowTest, OutcomeInViewLeavesThePageWhereItIs) {
    ScopedHome home;
    TempDir out;
    Harness h;
    h.accept_terms();
    fill_valid_csr_form(h.app.csr_form, "password1", out.path().string());
    h.frame();
    ASSERT_TRUE(h.click("Generate Key and CSR"));
    h.frames(2);
    ASSERT_NE(h.text("CSR and private key generated successfully."), nullptr);
    EXPECT_EQ(window_named(kPage)->Scroll.y, 0.0f);
}

TEST(NarrowWindowTest, HoverTextsWrapAtFortyFontSizesOrTheWindowsWidth) {
    ScopedHome home;
    Harness h;
    h.accept_terms();
    h.app.mode = AppMode::CreateKeystore;
    const char* hover =
        "Password used to protect the private key, it'll be also used as password for generated "
        "keystore";
    for (const float width : {900.0f, 480.0f}) {
        SCOPED_TRACE(width);
        h.set_display_size(ImVec2(width, 880.0f));
        h.mouse_move(ImVec2(-FLT_MAX, -FLT_MAX));
        const DrawnText* label = h.text("Private Key Password *");
        ASSERT_NE(label, nullptr);
        h.mouse_move(ImVec2(label->pos.x + 2.0f, label->pos.y + label->font_size / 2.0f));
        const DrawnText* tip = h.text(hover);
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->wrapped);
        const ImGuiWindow* tooltip = window_named("##Tooltip");
        ASSERT_NE(tooltip, nullptr);
        EXPECT_LE(tooltip->Size.x, 40.0f * tip->font_size + 2.0f * tooltip->WindowPadding.x);
        EXPECT_GE(tooltip->Pos.x, 0.0f);
        EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, width);
        if (width < 900.0f) {
            EXPECT_GT(tooltip->Size.y, 2.0f * tip->font_size) << "wrapped";
        }
    }
}

TEST(NarrowWindowTest, ActionsAndDialogsBlockTheWindowAsTheirKind) {
    ScopedHome home;
    TempDir out;
    std::vector<std::string> calls;
    set_blocking_handlers({
        .begin =
            [&](BlockingKind kind) {
                calls.push_back(kind == BlockingKind::Work ? "work" : "dialog");
            },
        .end = [&] { calls.push_back("end"); },
    });
    {
        Harness h;
        h.accept_terms();
        fill_valid_csr_form(h.app.csr_form, "password1", out.path().string());
        h.frame();
        ASSERT_TRUE(h.click("Browse...", kPage));
        ASSERT_TRUE(h.click("Generate Key and CSR"));
        ASSERT_TRUE(h.click("Create keystore", "top_panel"));
        ASSERT_TRUE(h.click("Browse...", kPage));
        ASSERT_TRUE(h.click("Create keystore", kPage));
    }
    set_blocking_handlers({});
    EXPECT_EQ(calls, (std::vector<std::string>{"dialog", "end", "work", "end", "dialog", "end",
                                               "work", "end"}));
}

}  // namespace
}  // namespace kavri::testing
