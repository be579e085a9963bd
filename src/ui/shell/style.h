#pragma once

#include <imgui.h>

namespace kavri {

// Fonts of the text roles, loaded by create_ui_context (ui/fonts/fonts.h); sizes in points, the
// fonts themselves rasterised at the UI scale.
struct Fonts {
    ImFont* body = nullptr;          // 18, regular: body and button text
    ImFont* body_bold = nullptr;     // 18, bold: strong labels and buttons
    ImFont* body_italic = nullptr;   // 18, italic
    ImFont* small = nullptr;         // 16, regular
    ImFont* small_bold = nullptr;    // 16, bold: card titles
    ImFont* heading = nullptr;       // 28, regular
    ImFont* heading_bold = nullptr;  // 28, bold: page headers
};

// The fonts of the current context's atlas.
const Fonts& fonts();

// Creates an ImGui context with the program's settings (no .ini or log file, keyboard navigation),
// palette, widget-state colours and embedded fonts, `body` the default, sized for `scale` pixels
// per point, and makes it current. The window, the headless GUI tests and the frame benchmark all
// start from this one set-up. Contexts given the same `shared_atlas` share its fonts, which are
// loaded into it once (at the scale of the first); without one the context gets an atlas of its
// own. The atlas is built before the first frame by prepare_fonts (ui/fonts/fonts.h).
ImGuiContext* create_ui_context(ImFontAtlas* shared_atlas = nullptr, float scale = 1.0f);

// Installs the program's palette and sizes into the current context's style, every size scaled
// to `scale` pixels per point.
void install_style(float scale);

// ImVec4 has no constexpr constructor in this ImGui version, so the colours are plain constants.
inline ImVec4 rgb(int r, int g, int b) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                  static_cast<float>(b) / 255.0f, 1.0f);
}

// Colours shared by both pages.
inline const ImVec4 kBrandBlue = rgb(62, 58, 148);
inline const ImVec4 kNearWhite = rgb(253, 253, 253);
inline const ImVec4 kWhite = rgb(255, 255, 255);
inline const ImVec4 kBlack = rgb(0, 0, 0);
inline const ImVec4 kLavender = rgb(211, 211, 239);
inline const ImVec4 kHyperlinkBlue = rgb(27, 123, 205);
inline const ImVec4 kErrorRed = rgb(180, 40, 40);
inline const ImVec4 kSuccessGreen = rgb(15, 110, 55);

}  // namespace kavri
