/*
 * Draws the terms dialog that stands before the program's pages and reports the user's choice.
 * render_terms_window is called once per frame while the dialog is to be shown: agreeing sets the
 * caller's flag, declining asks the main window to close, and the link hands the documentation
 * address to the platform's open_url service.
 */
#include "shell/terms_window.h"

#include <imgui.h>

#include "platform/services.h"
#include "shell/widgets.h"
#include "shell/window_close.h"

namespace kavri {
namespace {

// In points, like the button size below; both go through pt() where they are used.
constexpr float kMinContentWidth = 760.0f;
const ImVec2 kButtonSize(120.0f, 36.0f);

void paragraph(const char* text) {
    // Passed as an argument, so that a percent sign in the text is not read as a format.
    ImGui::TextWrapped("%s", text);
}

// Link text in the hyperlink colour, underlined while hovered; an item of its own so that it can
// be reached and activated from the keyboard as well.
bool hyperlink(const char* text) {
    // The position is taken before the button, which moves the cursor on. The button reserves the
    // space and handles input, while the text is painted over it without affecting the layout. The
    // text is also the item's ID, so it must be unique within the window and not empty.
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(text, size);
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 color = ImGui::GetColorU32(kHyperlinkBlue);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddText(pos, color, text);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        draw_list->AddLine(ImVec2(pos.x, pos.y + size.y), ImVec2(pos.x + size.x, pos.y + size.y),
                           color, pt(1.0f));
    }
    return clicked;
}

}  // namespace

std::string terms_documentation_url() {
    return std::string("https://") + KAVRI_DOCS_HOST +
           "/wiki/spaces/DOC/pages/2162826/REST+API+Documentation"
           "#RESTAPIDocumentation-Certificates";
}

// Only ever sets terms_accepted to true; declining or ignoring the dialog leaves it as it was.
void render_terms_window(bool& terms_accepted) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Placed by its middle on every frame, so the dialog stays centred when the main window is
    // resized or its own height changes.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Equal minimum and maximum widths fix the width, which gives the wrapped paragraphs a stable
    // edge; the automatic resizing is left to choose the height. The padding is added so that the
    // content itself gets the full 760 points.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(pt(kMinContentWidth) + 2.0f * style.WindowPadding.x, 0.0f),
        ImVec2(pt(kMinContentWidth) + 2.0f * style.WindowPadding.x, FLT_MAX));
    // Keyboard users land in this window even after clicking the empty background.
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow)) ImGui::SetNextWindowFocus();
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("Before You Continue", nullptr, flags)) {
        ImGui::PushFont(fonts().heading);
        ImGui::PushStyleColor(ImGuiCol_Text, kBrandBlue);
        ImGui::TextUnformatted("Kavri eID Terms");
        ImGui::PopStyleColor();
        ImGui::PopFont();

        add_space(8.0f);
        paragraph(
            "This is a free tool provided by Kavri eID, the tool is to help you creating a private "
            "key and a certificate request (CSR).");
        add_space(6.0f);
        paragraph(
            "If you instead would like to create the keys by yourself, you are more than welcome "
            "to do so. Kavri eID can't be responsible for any damage that may result from using "
            "this program.");
        add_space(6.0f);
        paragraph(
            "The tool follows our specifications on our Development section on our website. Here "
            "is a link to the full documentation.");
        if (hyperlink("REST API Documentation - Certificates")) {
            // A platform may leave this service unset; a click then does nothing.
            if (const auto& open_url = platform::services().open_url) {
                open_url(terms_documentation_url());
            }
        }

        add_space(14.0f);
        if (colored_button("I agree", kBrandBlue, kWhite, fonts().body, pt(kButtonSize))) {
            terms_accepted = true;
        }
        ImGui::SameLine();
        if (colored_button("I decline", kNearWhite, kBrandBlue, fonts().body, pt(kButtonSize))) {
            request_main_window_close();
        }
    }
    // The toolkit requires End after every Begin, even one that returned false.
    ImGui::End();
}

}  // namespace kavri
