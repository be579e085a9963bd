#pragma once

struct ImDrawData;
struct ImFontAtlas;

namespace kavri {

// Text is laid out by the fonts' designed advances, so a glyph's pen position mostly falls
// between pixels, while its bitmap was rasterised on whole pixels. Drawn there, the texture's
// linear filter would spread every glyph over its neighbouring pixels: soft edges and no pixel in
// the text's own colour. Moves each glyph that is drawn one texel to one pixel by at most half a
// pixel, so that its texels fall on whole pixels; the pen positions, and with them every line
// wrap, caret and widget, stay where they are. Glyphs drawn larger than rasterised (a texture too
// small for the atlas) and everything else in `draw_data` are left as they are. Call between
// ImGui::Render and drawing.
void snap_glyphs_to_pixels(ImDrawData& draw_data, const ImFontAtlas& atlas);

}  // namespace kavri
