#pragma once

// Where the journeys find the program's controls. Instead of pixels measured by hand from
// screenshots, each state of the program that a journey clicks in is drawn headlessly (the GUI test
// harness, so the real update() with the program's fonts and style) at the window's size and
// scale, and every control the journeys name is looked up there by the label the page gives it.
// The build writes the outcome as a shell file that tests/e2e/lib.sh reads (journey_layout_tool).
//
//   auto layout = measure_layout(journey_controls(), 2.0f);   // or an error naming the control
//   write layout_script({&*layout_1, &*layout_2}) to layout.sh

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/common/result.h"

namespace kavri::testing {

// The program's states in which the journeys click.
enum class Scene : std::uint8_t {
    Terms,           // the first start: the terms window alone
    RequestPage,     // terms accepted: the request page as it opens
    RequestResult,   // after a generation, the page scrolled to the bottom
    KeystorePage,    // the keystore page with empty fields
    KeystoreFilled,  // a signed certificate and its two CA certificates in the fields
    KeystoreResult,  // after creating a keystore, the page scrolled to the bottom
};

// How a control's place follows the window's height (its width is always the same): it stays
// (Top), moves by half the difference (Middle: a window centred in the main window), or by all
// of it (Bottom: on a page scrolled to its end).
enum class Anchor : std::uint8_t { Top, Middle, Bottom };

// A control as the journeys ask for it.
struct JourneyControl {
    std::string_view name;    // the journeys' name, e.g. CSR_GENERATE
    Scene scene;              // the state in which it is looked up
    std::string_view window;  // a part of the name of the window holding it, e.g. "page_scroll"
    std::string_view label;   // as the page passes it to the toolkit, e.g. "##organization"
};

struct PlacedControl {
    std::string name;
    std::string label;
    ImRect rect;  // window pixels in a window of the layout's size
    Anchor anchor = Anchor::Top;
};

// A colour as the journeys probe for it on the screen.
struct NamedColour {
    std::string name;
    ImU32 colour = 0;
};

struct JourneyLayout {
    float scale = 1.0f;
    ImVec2 size;  // the window the rectangles are measured in, in pixels
    std::vector<PlacedControl> controls;
    std::vector<NamedColour> colours;
};

// Every control the journeys click, type into or look at.
std::span<const JourneyControl> journey_controls();

// Draws each scene the controls need at `scale` in the program's 900 x 880 point window (and in
// a shorter one, to learn each control's anchor) and places every control. Fails, naming the
// control, when one is not drawn, lies outside the visible part of its window, or moves with the
// window's height in no way an anchor describes.
Result<JourneyLayout> measure_layout(std::span<const JourneyControl> controls, float scale);

// The shell file of the layouts (one per scale), for tests/e2e/lib.sh.
std::string layout_script(std::span<const JourneyLayout> layouts);

}  // namespace kavri::testing
