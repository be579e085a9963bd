/*
 * Finds where the program's controls lie by drawing it headlessly and turns the outcome into shell
 * declarations. measure_layout draws a scene twice, at the full and at a shorter window height,
 * each time in a fresh harness that set_up brings to that scene. The full drawing gives a control
 * its rectangle, and the movement between the two gives its anchor. The first control that cannot
 * be placed ends the measurement with an error. The colours come from one more drawing, and
 * layout_script then only formats finished layouts.
 */
#include "journey_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "harness.h"
#include "logic/csr/generation.h"
#include "logic/keystore/keystore.h"
#include "test_pki.h"
#include "ui/shell/app.h"
#include "ui/shell/status.h"
#include "ui/shell/style.h"
#include "ui/shell/widgets.h"

namespace kavri::testing {
namespace {

// The program's window in points, and a shorter one that shows how each control follows the
// window's height.
constexpr float kWindowWidth = 900.0f;
constexpr float kWindowHeight = 880.0f;
// 180 points shorter, so at scale 1 a centred control moves by 90 pixels and a bottom one by 180.
// Both are far beyond kSamePlace, which keeps the three anchors apart.
constexpr float kShorterHeight = 700.0f;
// Where the journeys turn the mouse wheel: the page's left margin.
const ImVec2 kWheelPoint(14.0f, 500.0f);
// More wheel steps than any page has.
constexpr float kWheelToTheEnd = -30.0f;
// Half a pixel either way is the same pixel; a pixel more is rounding of a centred window.
constexpr float kSamePlace = 1.0f;

constexpr std::string_view kTerms = "Before You Continue";
constexpr std::string_view kMenu = "top_panel";
constexpr std::string_view kPage = "page_scroll";

// Names must be unique, since draw_scene keys its result by them. Labels may repeat: "Browse..."
// and "Copy path" occur on both pages, and "Create keystore" is looked up once in the menu and
// once in the page, so a lookup needs the scene and the window too.
constexpr JourneyControl kControls[] = {
    {"TERMS_AGREE", Scene::Terms, kTerms, "I agree"},
    {"TERMS_DECLINE", Scene::Terms, kTerms, "I decline"},
    {"MENU_GENERATE", Scene::RequestPage, kMenu, "Generate CSR"},
    {"MENU_KEYSTORE", Scene::RequestPage, kMenu, "Create keystore"},
    {"CSR_COMMON_NAME", Scene::RequestPage, kPage, "##common_name"},
    {"CSR_UNIT", Scene::RequestPage, kPage, "##organizational_unit"},
    {"CSR_ORGANIZATION", Scene::RequestPage, kPage, "##organization"},
    {"CSR_IDENTIFIER", Scene::RequestPage, kPage, "##organization_identifier"},
    {"CSR_COUNTRY", Scene::RequestPage, kPage, "##country"},
    {"CSR_PASSWORD", Scene::RequestPage, kPage, "##password"},
    {"CSR_CONFIRM", Scene::RequestPage, kPage, "##confirm_password"},
    {"CSR_OUTPUT_DIR", Scene::RequestPage, kPage, "##output_dir"},
    {"CSR_BROWSE", Scene::RequestPage, kPage, "Browse..."},
    {"CSR_PREFIX", Scene::RequestPage, kPage, "##file_prefix"},
    {"CSR_GENERATE", Scene::RequestPage, kPage, "Generate Key and CSR"},
    {"CSR_COPY_REQUEST", Scene::RequestResult, kPage, "Copy request"},
    {"CSR_OPEN_FOLDER", Scene::RequestResult, kPage, "Open folder"},
    {"CSR_COPY_PATH", Scene::RequestResult, kPage, "Copy path"},
    {"KS_KEY_PATH", Scene::KeystorePage, kPage, "##keystore_key_path"},
    {"KS_BROWSE", Scene::KeystorePage, kPage, "Browse..."},
    {"KS_PASSWORD", Scene::KeystorePage, kPage, "##keystore_password"},
    {"KS_SIGNED", Scene::KeystorePage, kPage, "##signed_certificate_pem"},
    {"KS_CHAIN", Scene::KeystorePage, kPage, "##ca_certificates_pem"},
    {"KS_CREATE", Scene::KeystoreFilled, kPage, "Create keystore"},
    {"KS_LOAD", Scene::KeystoreFilled, kPage, "Load certificates from file..."},
    {"KS_OPEN_FOLDER", Scene::KeystoreResult, kPage, "Open folder"},
    {"KS_COPY_PATH", Scene::KeystoreResult, kPage, "Copy path"},
};

// Wording for the error messages of measure_layout. The switch has no default, which lets a
// compiler warn when a new scene is not handled here.
const char* scene_name(Scene scene) {
    switch (scene) {
        case Scene::Terms:
            return "the terms window";
        case Scene::RequestPage:
            return "the request page";
        case Scene::RequestResult:
            return "the request page with its result";
        case Scene::KeystorePage:
            return "the keystore page";
        case Scene::KeystoreFilled:
            return "the keystore page with certificates";
        case Scene::KeystoreResult:
            return "the keystore page with its result";
    }
    return "an unknown scene";
}

// These words are the last field of each E2E_CONTROLS entry, so they are part of the script's
// format and must match what its header text explains.
const char* anchor_name(Anchor anchor) {
    switch (anchor) {
        case Anchor::Top:
            return "top";
        case Anchor::Middle:
            return "middle";
        case Anchor::Bottom:
            return "bottom";
    }
    return "top";
}

// A signed certificate and its root and intermediate, as a provider sends them.
struct Certificates {
    std::string signed_pem;
    std::string ca_pem;
};

// Made on the first call and kept until the program ends, so the drawings of the two scenes that
// need certificates share one RSA key and one set of PEM texts.
const Certificates& certificates() {
    static const Certificates made = [] {
        const auto key = make_rsa_key();
        return Certificates{test_pki().issue_leaf(key.get(), "Journey signing service"),
                            test_pki().ca_pem()};
    }();
    return made;
}

// Brings the harness's program into `scene`, as a journey gets there.
void set_up(Harness& h, Scene scene, float scale) {
    // Dear ImGui lays out auto-sized windows from the contents of the frame before, so a single
    // frame may not yet show the final places.
    h.frames(2);
    // Has to come before accept_terms, which would end the very state this scene is about.
    if (scene == Scene::Terms) return;
    h.accept_terms();
    const std::filesystem::path folder = "/home/user/Documents";
    switch (scene) {
        case Scene::Terms:
        case Scene::RequestPage:
            break;
        case Scene::RequestResult:
            // The result is put straight into the program's state: nothing is generated here, and
            // the folder above only serves as text for the paths.
            h.app.last_generation = GenerationResult{.key_path = folder / "acme-ab.key",
                                                     .csr_path = folder / "acme-ab.csr",
                                                     .subject = "O=ACME AB",
                                                     .request_pem = {}};
            h.app.csr_status =
                success_status("CSR and private key generated successfully.", std::nullopt);
            break;
        // The keystore scenes build on each other through the fallthroughs: the result also needs
        // the filled fields, and both need the keystore mode. The order of these three cases
        // therefore matters.
        case Scene::KeystoreResult:
            h.app.keystore_result = KeystoreResult{.keystore_path = folder / "acme-ab-keystore.pfx",
                                                   .key_path = folder / "acme-ab.key"};
            h.app.keystore_status = success_status("Keystore created successfully.", std::nullopt);
            [[fallthrough]];
        case Scene::KeystoreFilled:
            h.app.signed_certificate_pem = certificates().signed_pem;
            h.app.ca_certificates_pem = certificates().ca_pem;
            [[fallthrough]];
        case Scene::KeystorePage:
            h.app.mode = AppMode::CreateKeystore;
            break;
    }
    h.frames(2);
    // Only the result scenes are scrolled. The controls of KeystoreFilled have to be in view with
    // the page at its top.
    if (scene == Scene::RequestResult || scene == Scene::KeystoreResult) {
        // The wheel acts on the window under the mouse, so the mouse moves first. The point is in
        // points and the harness works in pixels: (14, 500) becomes (28, 1000) at scale 2. A
        // height of 500 lies inside the shorter window as well.
        h.mouse_move(ImVec2(kWheelPoint.x * scale, kWheelPoint.y * scale));
        h.scroll_wheel(kWheelToTheEnd);
        h.frames(2);
    }
}

struct Seen {
    ImRect rect;
    bool in_view = false;
};

// The controls of one scene as drawn in a window `height` points tall, by name; a control that
// was not drawn is missing.
std::map<std::string, Seen, std::less<>> draw_scene(Scene scene,
                                                    std::span<const JourneyControl> controls,
                                                    float scale, float height) {
    // A new program for each drawing, so that no scroll position or field carries over from
    // another scene or height. At scale 2 the full window is 1800 x 1760 pixels.
    Harness h(KavriCsrApp::new_app(), ImVec2(kWindowWidth * scale, height * scale), scale);
    set_up(h, scene, scale);
    std::map<std::string, Seen, std::less<>> seen;
    for (const JourneyControl& control : controls) {
        if (control.scene != scene) continue;
        const RecordedItem* item = h.item(control.label, control.window);
        // Left out instead of reported, because measure_layout has the wording for the error.
        if (item == nullptr) continue;
        ImRect view = item->clip;
        // Allows for rounding at the edges: with a clip ending at y 700, a control ending at 700.4
        // still counts as in view, one ending at 700.6 does not.
        view.Expand(0.5f);
        seen[std::string(control.name)] =
            Seen{item->rect, item->added && view.Contains(item->rect)};
    }
    return seen;
}

// Compares a control's place in the two drawings. height_change is the shorter height minus the
// full one, so it is negative, as is the movement of a control that goes up. Returns nullopt when
// no anchor fits.
std::optional<Anchor> anchor_of(const ImRect& full, const ImRect& shorter, float height_change) {
    // An anchor only describes vertical movement, and the script holds one x, width and height per
    // control, so these must be the same in both drawings.
    if (std::fabs(full.Min.x - shorter.Min.x) > kSamePlace ||
        std::fabs(full.GetWidth() - shorter.GetWidth()) > kSamePlace ||
        std::fabs(full.GetHeight() - shorter.GetHeight()) > kSamePlace) {
        return std::nullopt;
    }
    const float moved = shorter.Min.y - full.Min.y;
    // At scale 1 the expected movements are 0, -90 and -180 pixels, so a move of -89.5 gives
    // Middle and one of -40 gives none. Top is tried first: with two nearly equal heights
    // everything would match it.
    for (const auto& [anchor, share] :
         {std::pair{Anchor::Top, 0.0f}, {Anchor::Middle, 0.5f}, {Anchor::Bottom, 1.0f}}) {
        if (std::fabs(moved - share * height_change) <= kSamePlace) return anchor;
    }
    return std::nullopt;
}

// The shifts come from Dear ImGui's own macros, so the result does not depend on how it packs a
// colour. Alpha is dropped: IM_COL32(62, 58, 148, 255) gives "62,58,148".
std::string rgb_text(ImU32 colour) {
    const auto part = [colour](int shift) { return std::to_string((colour >> shift) & 0xFFu); };
    return part(IM_COL32_R_SHIFT) + "," + part(IM_COL32_G_SHIFT) + "," + part(IM_COL32_B_SHIFT);
}

// The colours the journeys look for, from the program's own palette and, where a page chooses
// one itself, from what it drew.
Result<std::vector<NamedColour>> journey_colours(float scale) {
    Harness h(KavriCsrApp::new_app(), ImVec2(kWindowWidth * scale, kWindowHeight * scale), scale);
    set_up(h, Scene::RequestPage, scale);
    // The empty form cannot be generated: its button shows the disabled fill.
    const auto disabled = h.frame_fill("Generate Key and CSR", kPage);
    if (!disabled) return fail("the request page drew no \"Generate Key and CSR\" button");
    // Built while the harness still exists, since ImGui::GetColorU32 reads the style of the
    // current context.
    return std::vector<NamedColour>{
        {"BRAND_BLUE", Harness::u32(kBrandBlue)},
        {"SUCCESS_GREEN", Harness::u32(kSuccessGreen)},
        {"ERROR_RED", Harness::u32(kErrorRed)},
        {"DISABLED_GREY", *disabled},
        // The default text colour, e.g. of the note "Copied." beside a result card's buttons.
        {"TEXT_COLOUR", ImGui::GetColorU32(ImGuiCol_Text)},
        // The background of the panels and of the menu bar.
        {"PANEL_FILL", Harness::u32(kNearWhite)},
        {"FORM_CARD_FILL", Harness::u32(kFormCardStyle.fill)},
        {"RESULT_CARD_FILL", Harness::u32(kResultCardStyle.fill)},
    };
}

}  // namespace

// The span views a constant array, so it stays valid for the whole run.
std::span<const JourneyControl> journey_controls() {
    return kControls;
}

Result<JourneyLayout> measure_layout(std::span<const JourneyControl> controls, float scale) {
    JourneyLayout layout;
    layout.scale = scale;
    layout.size = ImVec2(kWindowWidth * scale, kWindowHeight * scale);
    // Negative: -180 pixels at scale 1, -360 at scale 2.
    const float height_change = (kShorterHeight - kWindowHeight) * scale;
    // A new scene must be added to this list too; controls of a scene that is not in it would be
    // left out of the layout without an error.
    for (Scene scene : {Scene::Terms, Scene::RequestPage, Scene::RequestResult, Scene::KeystorePage,
                        Scene::KeystoreFilled, Scene::KeystoreResult}) {
        // Saves two drawings of the whole program for a scene that no control asks for.
        if (std::ranges::none_of(controls, [&](const auto& c) { return c.scene == scene; })) {
            continue;
        }
        const auto full = draw_scene(scene, controls, scale, kWindowHeight);
        const auto shorter = draw_scene(scene, controls, scale, kShorterHeight);
        for (const JourneyControl& control : controls) {
            if (control.scene != scene) continue;
            // Reads, for example, CSR_TYPO ("##organisation" in the page_scroll window of the
            // request page).
            const std::string where =
                std::string(control.name) + " (\"" + std::string(control.label) + "\" in the " +
                std::string(control.window) + " window of " + scene_name(scene) + ")";
            const auto found = full.find(control.name);
            const auto found_shorter = shorter.find(control.name);
            if (found == full.end() || found_shorter == shorter.end()) {
                return fail("no control " + where + " was drawn");
            }
            // Required at the full height only. In the shorter window a control may lie outside
            // the visible part and still show how far it moved.
            if (!found->second.in_view) return fail("control " + where + " is out of view");
            const auto anchor =
                anchor_of(found->second.rect, found_shorter->second.rect, height_change);
            if (!anchor) return fail("control " + where + " moves with the window's height");
            layout.controls.push_back(PlacedControl{std::string(control.name),
                                                    std::string(control.label), found->second.rect,
                                                    *anchor});
        }
    }
    // Comes last, so a control that cannot be placed is reported before a missing colour.
    auto colours = journey_colours(scale);
    if (!colours) return fail(std::move(colours).error());
    layout.colours = std::move(*colours);
    return layout;
}

std::string layout_script(std::span<const JourneyLayout> layouts) {
    std::string script =
        "# Where the journeys find the program's controls, and the colours they look for. Written "
        "by\n"
        "# kavri_journey_layout from the program's own drawing of each state (tests/e2e/"
        "journey_layout.h):\n"
        "# generated at build time, not to be edited. tests/e2e/lib.sh looks controls up by name.\n"
        "#\n"
        "# E2E_LAYOUT_SIZE[scale]: the window the rectangles were measured in, \"width height\".\n"
        "# E2E_CONTROLS[scale:NAME]: \"x y width height anchor\", in window pixels; the anchor "
        "says how\n"
        "# the control follows a window of another height: top (stays), middle (half the "
        "difference),\n"
        "# bottom (the whole difference).\n";
    const auto round = [](float value) { return static_cast<long>(std::lround(value)); };
    // %g writes 2.0 as "2" and 1.5 as "1.5"; whoever reads the arrays must spell the scale the
    // same way.
    const auto scale_key = [](float scale) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
        return std::string(text);
    };
    // -A makes the keys strings, and -g makes the array global even when the script is sourced
    // inside a function.
    script += "declare -gA E2E_LAYOUT_SIZE=(";
    for (const JourneyLayout& layout : layouts) {
        script += " [" + scale_key(layout.scale) + "]=\"" + std::to_string(round(layout.size.x)) +
                  " " + std::to_string(round(layout.size.y)) + "\"";
    }
    script += " )\ndeclare -gA E2E_CONTROLS=(\n";
    for (const JourneyLayout& layout : layouts) {
        for (const PlacedControl& control : layout.controls) {
            // Edges are rounded first and sizes taken from them, so that x plus width is the
            // rounded right edge. Edges at 10.4 and 20.6 give x 10 and width 11, though the width
            // itself would round to 10.
            const long x = round(control.rect.Min.x);
            const long y = round(control.rect.Min.y);
            script += "    [" + scale_key(layout.scale) + ":" + control.name + "]=\"" +
                      std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(round(control.rect.Max.x) - x) + " " +
                      std::to_string(round(control.rect.Max.y) - y) + " " +
                      anchor_name(control.anchor) + "\"  # " + control.label + "\n";
        }
    }
    script += ")\n";
    // The colour variables carry no scale in their names, so one set is written, that of the first
    // layout; without layouts there is none.
    if (!layouts.empty()) {
        for (const NamedColour& colour : layouts.front().colours) {
            script += colour.name + "=" + rgb_text(colour.colour) + "\n";
        }
    }
    return script;
}

}  // namespace kavri::testing
