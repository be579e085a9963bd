/*
 * Checks the measured layout against the real program, and the script's text against a layout made
 * by hand. The first three tests draw the program through measure_layout: one expects errors that
 * name the right control, the others check anchors and how places grow with the scale. The last
 * calls only layout_script, so its expected text does not depend on how the pages look.
 */
#include "journey_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kavri::testing {
namespace {

// The pointer leads into layout.controls, so it holds only while the layout lives unchanged.
// Returns null for an unknown name.
const PlacedControl* placed(const JourneyLayout& layout, std::string_view name) {
    const auto found = std::ranges::find(layout.controls, name, &PlacedControl::name);
    return found != layout.controls.end() ? &*found : nullptr;
}

TEST(JourneyLayout, ControlThatIsNotDrawnFailsWithItsName) {
    struct Case {
        const char* why;
        JourneyControl control;
    };
    const Case cases[] = {
        {"no such label", {"CSR_TYPO", Scene::RequestPage, "page_scroll", "##organisation"}},
        {"drawn only in another state",
         {"CSR_COPY_EARLY", Scene::RequestPage, "page_scroll", "Copy request"}},
        {"drawn only in another window",
         {"MENU_IN_PAGE", Scene::RequestPage, "page_scroll", "Generate CSR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The valid control comes first, so the measurement has to get past it before it fails on
        // the wrong one. Its name must then be absent from the message.
        const JourneyControl controls[] = {
            {"CSR_ORGANIZATION", Scene::RequestPage, "page_scroll", "##organization"},
            c.control,
        };
        const auto layout = measure_layout(controls, 1.0f);
        ASSERT_FALSE(layout.has_value());
        const std::string& message = layout.error().message();
        EXPECT_NE(message.find(c.control.name), std::string::npos) << message;
        EXPECT_NE(message.find(c.control.label), std::string::npos) << message;
        EXPECT_EQ(message.find("CSR_ORGANIZATION"), std::string::npos) << message;
    }
}

// Every control the journeys use is found, in view, and follows the window's height as the
// program places it: the terms window stays centred, a page scrolled to its end keeps its bottom.
TEST(JourneyLayout, EveryJourneyControlIsPlacedWithItsAnchor) {
    const auto layout = measure_layout(journey_controls(), 1.0f);
    ASSERT_TRUE(layout.has_value()) << layout.error().message();
    // Catches controls that were skipped without an error, such as those of a scene that
    // measure_layout does not visit.
    EXPECT_EQ(layout->controls.size(), journey_controls().size());
    struct Case {
        const char* name;
        Anchor anchor;
    };
    // Covers each anchor. CSR_GENERATE and KS_CREATE are Top because their scenes are not
    // scrolled.
    for (const Case& c :
         {Case{"TERMS_AGREE", Anchor::Middle}, Case{"MENU_KEYSTORE", Anchor::Top},
          Case{"CSR_GENERATE", Anchor::Top}, Case{"KS_CREATE", Anchor::Top},
          Case{"CSR_COPY_PATH", Anchor::Bottom}, Case{"KS_COPY_PATH", Anchor::Bottom}}) {
        SCOPED_TRACE(c.name);
        const PlacedControl* control = placed(*layout, c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->anchor, c.anchor);
    }
}

// At scale 2 every control sits at twice its place at scale 1, give or take the rounding of
// text widths: what the scaled-window journey relies on when it clicks there.
TEST(JourneyLayout, ScaleTwoPlacesEveryControlAtTwiceItsCoordinates) {
    const auto single = measure_layout(journey_controls(), 1.0f);
    const auto doubled = measure_layout(journey_controls(), 2.0f);
    ASSERT_TRUE(single.has_value()) << single.error().message();
    ASSERT_TRUE(doubled.has_value()) << doubled.error().message();
    for (const PlacedControl& control : single->controls) {
        SCOPED_TRACE(control.name);
        const PlacedControl* twice = placed(*doubled, control.name);
        ASSERT_NE(twice, nullptr);
        // Centres are compared because a text width rounded up by one pixel moves the centre by
        // only half a pixel.
        const ImVec2 centre = control.rect.GetCenter();
        EXPECT_NEAR(twice->rect.GetCenter().x, 2.0f * centre.x, 3.0f);
        EXPECT_NEAR(twice->rect.GetCenter().y, 2.0f * centre.y, 3.0f);
        EXPECT_EQ(twice->anchor, control.anchor);
    }
}

TEST(JourneyLayout, ScriptHoldsEveryControlOfEveryScaleAndTheColours) {
    JourneyLayout layout;
    layout.scale = 2.0f;
    layout.size = ImVec2(1800.0f, 1760.0f);
    // Fractional edges exercise the rounding: 140.4 becomes 140 and 1040.6 becomes 1041, so the
    // width is 380 - 140 = 240 and the height 1112 - 1041 = 71.
    layout.controls.push_back(
        {"TERMS_AGREE", "I agree", ImRect(140.4f, 1040.6f, 380.0f, 1112.0f), Anchor::Middle});
    layout.colours.push_back({"BRAND_BLUE", IM_COL32(62, 58, 148, 255)});
    const std::string script = layout_script({&layout, 1});
    EXPECT_NE(script.find("declare -gA E2E_LAYOUT_SIZE=( [2]=\"1800 1760\" )"), std::string::npos)
        << script;
    EXPECT_NE(script.find("[2:TERMS_AGREE]=\"140 1041 240 71 middle\"  # I agree\n"),
              std::string::npos)
        << script;
    // The leading line break makes sure that the assignment starts its own line.
    EXPECT_NE(script.find("\nBRAND_BLUE=62,58,148\n"), std::string::npos) << script;
}

}  // namespace
}  // namespace kavri::testing
