/*
 * Checks that the interface grows evenly with the content scale. Most of the work is done by
 * measuring a whole page in a fresh session at scale 1 and again at scale 2, then comparing
 * rectangles, text sizes and style values by label. Another test changes the scale of a running
 * session and back again, and the last one covers which scale values are accepted at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "temp_dir.h"
#include "ui/fonts/fonts.h"
#include "ui/shell/scale.h"
#include "ui/shell/style.h"

namespace kavri::testing {
namespace {

// What one frame of a page drew at a scale: widget rectangles and text sizes by label.
struct Layout {
    // A label that was not found has no entry, so a missing widget shows up as a failed lookup and
    // not as an empty rectangle.
    std::map<std::string, ImRect> rects;
    std::map<std::string, float> text_sizes;
    // A copy, because ImGui::GetStyle returns a reference into the current context and the
    // comparison happens after the session is over.
    ImGuiStyle style;
};

const std::vector<std::string> kTermsWidgets{"I agree", "I decline"};
const std::vector<std::string> kCsrPageWidgets{
    "Generate CSR", "Create keystore", "##common_name",        "##organization",
    "##country",    "##key_size",      "##password",           "##output_dir",
    "Browse...",    "##file_prefix",   "Generate Key and CSR", "Reset Form"};
const std::vector<std::string> kCsrPageTexts{"Kavri eID CSR Assistant",
                                             "Certificate Request Details", "Common Name (CN)",
                                             "Validation rules"};

Layout measure(float scale, AppMode mode, bool accept) {
    ScopedHome home;
    // The display grows with the scale, so the page has the same room in proportion: 900 by 2400
    // at scale 1, 1800 by 4800 at scale 2. With a fixed size, widgets that fill the width could
    // not double.
    Harness h(KavriCsrApp::new_app(), ImVec2(900.0f * scale, 2400.0f * scale), scale);
    Layout layout;
    // Several frames, since Dear ImGui fits a window to its contents using sizes measured in an
    // earlier frame.
    h.frames(3);
    if (accept) {
        h.accept_terms();
        if (mode == AppMode::CreateKeystore) {
            EXPECT_TRUE(h.click("Create keystore"));
        }
        h.frames(3);
    }
    for (const std::string& label : accept ? kCsrPageWidgets : kTermsWidgets) {
        if (const auto rect = h.item_rect(label)) layout.rects[label] = *rect;
    }
    for (const std::string& text : kCsrPageTexts) {
        if (const DrawnText* drawn = h.text(text)) layout.text_sizes[text] = drawn->font_size;
    }
    layout.style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(ui_scale(), scale);
    return layout;
}

// Positions add up many rounded steps; a few pixels of the doubled layout are rounding.
constexpr float kTolerance = 4.0f;

// With the tolerance of 4, a widget 120 pixels wide at scale 1 may be 236 to 244 wide at scale 2.
// The ASSERT lines leave only this helper, so the calling test goes on after a missing label.
void expect_doubled(const Layout& one, const Layout& two, const std::vector<std::string>& labels) {
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(one.rects.contains(label));
        ASSERT_TRUE(two.rects.contains(label));
        const ImRect& a = one.rects.at(label);
        const ImRect& b = two.rects.at(label);
        EXPECT_NEAR(b.Min.x, 2.0f * a.Min.x, kTolerance);
        EXPECT_NEAR(b.Min.y, 2.0f * a.Min.y, kTolerance);
        EXPECT_NEAR(b.GetWidth(), 2.0f * a.GetWidth(), kTolerance);
        EXPECT_NEAR(b.GetHeight(), 2.0f * a.GetHeight(), kTolerance);
    }
}

TEST(ScaleTest, ScaleTwoDoublesFontsWidgetsAndSpacing) {
    const Layout one = measure(1.0f, AppMode::GenerateCsr, true);
    const Layout two = measure(2.0f, AppMode::GenerateCsr, true);
    expect_doubled(one, two, kCsrPageWidgets);

    // Guards the loop below, which walks the texts found at scale 1: had some been missing there,
    // they would go unchecked without a word.
    ASSERT_EQ(one.text_sizes.size(), kCsrPageTexts.size());
    for (const auto& [text, size] : one.text_sizes) {
        EXPECT_FLOAT_EQ(two.text_sizes.at(text), 2.0f * size) << text;
    }
    // A fixed size pins the base; the ratios alone would also hold if both layouts were wrong by
    // the same factor.
    EXPECT_FLOAT_EQ(one.text_sizes.at("Kavri eID CSR Assistant"), 28.0f);

    EXPECT_FLOAT_EQ(two.style.FramePadding.x, 2.0f * one.style.FramePadding.x);
    EXPECT_FLOAT_EQ(two.style.ItemSpacing.y, 2.0f * one.style.ItemSpacing.y);
    EXPECT_FLOAT_EQ(two.style.ScrollbarSize, 2.0f * one.style.ScrollbarSize);
    EXPECT_FLOAT_EQ(two.style.FrameBorderSize, 2.0f);
    EXPECT_FLOAT_EQ(one.style.FrameBorderSize, 1.0f);
}

TEST(ScaleTest, TheTermsWindowDoublesToo) {
    const Layout one = measure(1.0f, AppMode::GenerateCsr, false);
    const Layout two = measure(2.0f, AppMode::GenerateCsr, false);
    // Centred in a display twice as large, so the positions double as well.
    expect_doubled(one, two, kTermsWidgets);
}

TEST(ScaleTest, AWindowMovedToAnotherScaleIsRedrawnAtIt) {
    ScopedHome home;
    Harness h;
    h.accept_terms();
    const ImRect before = *h.item_rect("Generate Key and CSR");
    // Kept as a number, because the font it is read from is replaced or resized with the scale.
    const float body = fonts().body->FontSize;

    // What the window does when the content scale changes: between two frames.
    set_ui_scale(2.0f);
    h.set_display_size(ImVec2(1800.0f, 1760.0f));
    h.frames(3);
    const ImRect doubled = *h.item_rect("Generate Key and CSR");
    EXPECT_NEAR(doubled.GetWidth(), 2.0f * before.GetWidth(), kTolerance);
    EXPECT_NEAR(doubled.Min.y, 2.0f * before.Min.y, kTolerance);
    EXPECT_FLOAT_EQ(fonts().body->FontSize, 2.0f * body);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameBorderSize, 2.0f);

    set_ui_scale(1.0f);
    h.set_display_size(ImVec2(900.0f, 880.0f));
    h.frames(3);
    const ImRect back = *h.item_rect("Generate Key and CSR");
    // No pixel tolerance on the way back: scaling the already scaled values down again could leave
    // rounding behind, and repeated moves between screens would add it up.
    EXPECT_FLOAT_EQ(back.GetWidth(), before.GetWidth());
    EXPECT_FLOAT_EQ(back.Min.y, before.Min.y);
    EXPECT_FLOAT_EQ(fonts().body->FontSize, body);
}

// Zero, negative and NaN give 1, while a scale that is merely too large is capped, so 100 gives 8.
// NaN needs its own case because every ordered comparison with it is false, and a plain test for
// "zero or less" would let it through.
TEST(ScaleTest, UnusableContentScalesFallBackToOne) {
    EXPECT_FLOAT_EQ(usable_scale(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(usable_scale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(usable_scale(-2.0f), 1.0f);
    EXPECT_FLOAT_EQ(usable_scale(std::nanf("")), 1.0f);
    EXPECT_FLOAT_EQ(usable_scale(100.0f), 8.0f);
}

}  // namespace
}  // namespace kavri::testing
