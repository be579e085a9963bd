#include <imgui.h>

#include <span>

#include "platform/embedded.h"
#include "shell/style.h"
#include "shell/widgets.h"

namespace kavri {
namespace {

// The toolkit's default ranges stop at U+00FF; paths, names and the em dash of the rules need more.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x0100, 0x024F,  // Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation
    0xFFFD, 0xFFFD,  // replacement character for undecodable path parts
    0,
};

Fonts& loaded_fonts() {
    static Fonts loaded;
    return loaded;
}

ImFont* add_font(ImFontAtlas& atlas, std::span<const unsigned char> data, float size) {
    ImFontConfig config;
    // The font bytes live in the program image for the whole run.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()),
                                      static_cast<int>(data.size()), size, &config, kGlyphRanges);
}

// Loads the embedded fonts into the atlas.
void load_fonts(ImFontAtlas& atlas) {
    Fonts& f = loaded_fonts();
    f.body = add_font(atlas, embedded::noto_sans_regular(), 18.0f);
    f.body_bold = add_font(atlas, embedded::noto_sans_bold(), 18.0f);
    f.body_italic = add_font(atlas, embedded::noto_sans_italic(), 18.0f);
    f.small = add_font(atlas, embedded::noto_sans_regular(), 16.0f);
    f.small_bold = add_font(atlas, embedded::noto_sans_bold(), 16.0f);
    f.heading = add_font(atlas, embedded::noto_sans_regular(), 28.0f);
    f.heading_bold = add_font(atlas, embedded::noto_sans_bold(), 28.0f);
    f.monospace = add_font(atlas, embedded::noto_sans_mono(), 17.0f);
}

// The program's palette, widget-state colours and text sizes.
void install_style() {
    ImGuiStyle& style = ImGui::GetStyle();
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
}

}  // namespace

const Fonts& fonts() {
    return loaded_fonts();
}

ImGuiContext* create_ui_context(ImFontAtlas* shared_atlas) {
    IMGUI_CHECKVERSION();
    // Before the context exists, so that every block the toolkit frees is wiped.
    use_wiping_allocator();
    ImGuiContext* context = ImGui::CreateContext(shared_atlas);
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    install_style();
    if (shared_atlas == nullptr || shared_atlas->Fonts.empty()) load_fonts(*io.Fonts);
    io.FontDefault = fonts().body;
    return context;
}

}  // namespace kavri
