#include "ui/shell/terms_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "ui/platform/services.h"
#include "ui/shell/widgets.h"
#include "ui/shell/window_close.h"

namespace kavri {
namespace {

constexpr float kMinContentWidth = 760.0f;
// Free space kept on either side of the window when the main window is too narrow for it.
constexpr float kNarrowMargin = 8.0f;
const ImVec2 kButtonSize(120.0f, 36.0f);

// The window's buttons and its link. "I agree" has the keyboard focus when the window opens; the
// program's Tab ring (shell/accessibility.h) moves through the three, and Space or Return presses
// the one with the focus.
enum RingItem : std::size_t { Agree, Decline, Link, RingSize };

class KeyboardRing {
  public:
    explicit KeyboardRing(const std::array<ImGuiID, RingSize>& ids) : ids_(ids) {
        const ImGuiContext& g = *GImGui;
        if (!ImGui::IsWindowFocused()) return;
        if (std::ranges::find(ids_, g.NavId) == ids_.end()) target_ = ids_[Agree];
    }

    // Called right after drawing the item.
    void after_item(RingItem item) {
        const ImGuiID id = ids_[item];
        if (id != target_) return;
        ImGuiContext& g = *GImGui;
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ImGui::SetFocusID(id, window);
        // Shown, so that Space activates it at once.
        g.NavDisableHighlight = false;
        // A window that just opened would otherwise hand the focus to its first item.
        if (g.NavInitRequest || g.NavInitResultId != 0) {
            g.NavInitRequest = false;
            g.NavInitResultId = id;
            ImRect relative = g.LastItemData.NavRect;
            relative.Translate(ImVec2(-window->Pos.x, -window->Pos.y));
            g.NavInitResultRectRel = relative;
        }
    }

  private:
    std::array<ImGuiID, RingSize> ids_;
    ImGuiID target_ = 0;
};

void paragraph(const char* text) {
    ImGui::TextWrapped("%s", text);
    label_text(text);
}

// Link text in the hyperlink colour, underlined while hovered; an item of its own so that it can
// be reached and activated from the keyboard as well.
bool hyperlink(const char* text, KeyboardRing& ring) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(text, size);
    ring.after_item(Link);
    const bool hovered = ImGui::IsItemHovered();
    clicked = button_pressed(text, clicked, true, a11y::Role::Link);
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

void render_terms_window(bool& terms_accepted) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // As specified while the main window has room; narrower windows keep the whole window in view.
    const float room = viewport->Size.x - 2.0f * (style.WindowPadding.x + pt(kNarrowMargin));
    const float content_width = std::max(0.0f, std::min(pt(kMinContentWidth), room));
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(content_width + 2.0f * style.WindowPadding.x, 0.0f),
        ImVec2(content_width + 2.0f * style.WindowPadding.x, FLT_MAX));
    // Keyboard users land in this window even after clicking the empty background.
    if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow)) ImGui::SetNextWindowFocus();
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("Before You Continue", nullptr, flags)) {
        constexpr const char* kLinkText = "REST API Documentation - Certificates";
        a11y::accessibility().push(a11y::Role::Dialog, "Before You Continue",
                                   ImGui::GetCurrentWindow()->ID);
        KeyboardRing ring(
            {ImGui::GetID("I agree"), ImGui::GetID("I decline"), ImGui::GetID(kLinkText)});
        ImGui::PushFont(fonts().heading);
        ImGui::PushStyleColor(ImGuiCol_Text, kBrandBlue);
        ImGui::TextUnformatted("Kavri eID Terms");
        label_text("Kavri eID Terms");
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
        if (hyperlink(kLinkText, ring)) {
            if (const auto& open_url = platform::services().open_url) {
                open_url(terms_documentation_url());
            }
        }

        add_space(14.0f);
        const bool agree =
            colored_button("I agree", kBrandBlue, kWhite, fonts().body, pt(kButtonSize));
        ring.after_item(Agree);
        if (agree) terms_accepted = true;
        ImGui::SameLine();
        const bool decline =
            colored_button("I decline", kNearWhite, kBrandBlue, fonts().body, pt(kButtonSize));
        ring.after_item(Decline);
        if (decline) request_main_window_close();
        a11y::accessibility().pop();
    }
    ImGui::End();
}

}  // namespace kavri
