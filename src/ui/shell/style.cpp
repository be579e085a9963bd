#include <imgui.h>

#include "ui/fonts/fonts.h"
#include "ui/shell/scale.h"
#include "ui/shell/style.h"
#include "ui/shell/widgets.h"

namespace kavri {

// The program's palette, widget-state colours and sizes.
void install_style(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    ImGui::StyleColorsLight(&style);
    ImVec4* colors = style.Colors;
    // Faint background of alternate rows and similar areas.
    colors[ImGuiCol_TableRowBgAlt] = kLavender;
    colors[ImGuiCol_WindowBg] = kNearWhite;
    colors[ImGuiCol_PopupBg] = kNearWhite;
    colors[ImGuiCol_Text] = rgb(42, 44, 70);
    // Widget states: the outline is shared by all states (the toolkit has one border colour), the
    // fills of widgets that always have a background follow the state.
    colors[ImGuiCol_Border] = kLavender;
    colors[ImGuiCol_FrameBg] = rgb(250, 250, 252);
    colors[ImGuiCol_FrameBgHovered] = rgb(242, 244, 251);
    colors[ImGuiCol_FrameBgActive] = kLavender;
    style.FrameBorderSize = 1.0f;
    scale_style(style, scale);
}

ImGuiContext* create_ui_context(ImFontAtlas* shared_atlas, float scale) {
    IMGUI_CHECKVERSION();
    // Before the context exists, so that every block the toolkit frees is wiped.
    use_wiping_allocator();
    ImGuiContext* context = ImGui::CreateContext(shared_atlas);
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (shared_atlas == nullptr || shared_atlas->Fonts.empty()) load_fonts(*io.Fonts, scale);
    install_style(font_scale());
    io.FontDefault = fonts().body;
    return context;
}

}  // namespace kavri
