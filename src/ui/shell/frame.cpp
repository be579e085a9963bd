#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/keystore/certificate_intake_actions.h"
#include "ui/shell/app.h"
#include "ui/shell/pages.h"
#include "ui/shell/terms_window.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

const ImVec2 kMenuEntryPadding(12.0f, 8.0f);
const ImVec2 kTopPanelMargin(8.0f, 2.0f);
constexpr float kTopPanelMinHeight = 20.0f;
constexpr float kCentralPanelMargin = 8.0f;

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;

float menu_bar_height() {
    return std::max(ImGui::GetFrameHeight(), ImGui::GetFontSize() + 2.0f * pt(kMenuEntryPadding.y));
}

// A borderless, square window over part of the viewport, in the panel fill.
bool begin_panel(const char* id, ImVec2 pos, ImVec2 size, ImVec2 margin, ImGuiWindowFlags extra) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kNearWhite);
    const bool open = ImGui::Begin(id, nullptr, kPanelFlags | extra);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

void draw_central_panel(KavriCsrApp* app, float top) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 pos(viewport->WorkPos.x, viewport->WorkPos.y + top);
    const ImVec2 size(viewport->WorkSize.x, std::max(0.0f, viewport->WorkSize.y - top));
    // Without a page (terms pending) the panel is only the background and takes no input.
    const ImGuiWindowFlags extra =
        app == nullptr ? ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav : 0;
    if (begin_panel("##central_panel", pos, size,
                    pt(ImVec2(kCentralPanelMargin, kCentralPanelMargin)), extra) &&
        app != nullptr) {
        // One vertical scroll area for both pages, filling the panel; never a horizontal bar.
        // Flattened for keyboard navigation: Ctrl+Tab into the panel and Tab reach the page's
        // fields directly instead of stopping at the scroll area as a whole.
        if (ImGui::BeginChild("##page_scroll", ImVec2(0.0f, 0.0f), false,
                              ImGuiWindowFlags_NavFlattened)) {
            const Page& page = page_of(app->mode);
            a11y::accessibility().push(a11y::Role::Panel, page.menu_entry, ImGui::GetID("##page"));
            page.show(*app);
            a11y::accessibility().pop();
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace

void KavriCsrApp::update() {
    forget_result_action_note_on_click(*this);
    take_in_dropped_files(*this);
    if (!terms_accepted) {
        draw_central_panel(nullptr, 0.0f);
        render_terms_window(terms_accepted);
        return;
    }

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float top_height =
        std::max(pt(kTopPanelMinHeight), menu_bar_height() + 2.0f * pt(kTopPanelMargin.y));
    if (begin_panel("##top_panel", viewport->WorkPos, ImVec2(viewport->WorkSize.x, top_height),
                    pt(kTopPanelMargin), ImGuiWindowFlags_NoScrollbar)) {
        render_menu_bar();
    }
    // The separator line along the panel's lower edge.
    const float line_y = viewport->WorkPos.y + top_height - pt(1.0f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(viewport->WorkPos.x, line_y),
                                        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, line_y),
                                        ImGui::GetColorU32(ImGuiCol_Separator), pt(1.0f));
    ImGui::End();

    draw_central_panel(this, top_height);
    wipe_idle_text_edit_memory();
}

void KavriCsrApp::render_menu_bar() {
    const float height = menu_bar_height();
    const ImVec2 bar_min = ImGui::GetCursorScreenPos();
    const float bar_width = ImGui::GetContentRegionAvail().x;

    // Flat entries: a background only when hovered or selected.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    a11y::accessibility().push(a11y::Role::PageTabList, "", ImGui::GetID("##pages"));
    for (const Page& page : pages()) {
        const float width = ImGui::CalcTextSize(page.menu_entry).x + 2.0f * pt(kMenuEntryPadding.x);
        if (page_tab(page.menu_entry, mode == page.mode, ImVec2(width, height))) mode = page.mode;
        ImGui::SameLine();
    }
    a11y::accessibility().pop();
    ImGui::PopStyleVar(2);
    ImGui::NewLine();
    // The bar spans the whole available width.
    ImGui::SetCursorScreenPos(bar_min);
    ImGui::Dummy(ImVec2(bar_width, height));
}

}  // namespace kavri
