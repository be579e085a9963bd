#pragma once

#include <imgui.h>

namespace kavri {

// Sizes are given in points; the window, its fonts and every size the program draws with are in
// pixels, the points times the UI scale (the window's content scale: X11's Xft.dpi / 96, the
// monitor's DPI / 96 on Windows). At scale 1 a point is a pixel.

// Pixels per point of the current context: the scale its fonts are rasterised at and its style
// is sized for.
float ui_scale();

// A size in points as pixels of the current context.
inline float pt(float points) {
    return points * ui_scale();
}
inline ImVec2 pt(ImVec2 points) {
    const float scale = ui_scale();
    return ImVec2(points.x * scale, points.y * scale);
}

// Sizes the program's style (given at scale 1) for `scale`: every size, spacing and border.
void scale_style(ImGuiStyle& style, float scale);

// Changes the current context's scale: the style at once, the fonts at the next prepare_fonts
// (ui/fonts/fonts.h). Called between frames, e.g. when the window moves to a monitor with another
// scale.
void set_ui_scale(float scale);

// A content scale as the UI scale: positive and finite, else 1.
float usable_scale(float content_scale);

}  // namespace kavri
