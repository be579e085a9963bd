#include "ui/fonts/glyph_snap.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavri {
namespace {

// How far a glyph's size in pixels may be from its size in texels and still count as one texel
// to one pixel (a glyph cut at a clip edge has its texture coordinates computed in float).
constexpr float kOneToOneTolerance = 1.0f / 64.0f;

// How a frame maps the atlas's texels to pixels.
struct Grid {
    ImVec2 display_pos;
    ImVec2 pixels_per_unit;
    ImVec2 texels;  // the atlas's size
    ImVec2 white_uv;
};

bool same(const ImVec2& a, const ImVec2& b) {
    return a.x == b.x && a.y == b.y;
}

// The distance from `position` (in pixels) to the nearest whole pixel.
float to_whole_pixel(float position) {
    return std::nearbyint(position) - position;
}

// Moves the quad of four vertices at `quad`, as the toolkit writes a glyph (top left, top right,
// bottom right, bottom left), so that its texels fall on whole pixels. False, and nothing moved,
// when the vertices are no such quad of the atlas or the quad is not drawn one texel to one pixel.
bool snap_quad(ImDrawVert* quad, const Grid& grid) {
    const ImDrawVert& tl = quad[0];
    const ImDrawVert& tr = quad[1];
    const ImDrawVert& br = quad[2];
    const ImDrawVert& bl = quad[3];
    for (int i = 0; i < 4; ++i) {
        if (same(quad[i].uv, grid.white_uv) || quad[i].col != tl.col) return false;
    }
    const bool rectangle = tl.pos.y == tr.pos.y && tr.pos.x == br.pos.x && br.pos.y == bl.pos.y &&
                           bl.pos.x == tl.pos.x && tl.uv.y == tr.uv.y && tr.uv.x == br.uv.x &&
                           br.uv.y == bl.uv.y && bl.uv.x == tl.uv.x && tl.pos.x < tr.pos.x &&
                           tl.pos.y < bl.pos.y;
    if (!rectangle) return false;
    const float pixels_wide = (tr.pos.x - tl.pos.x) * grid.pixels_per_unit.x;
    const float pixels_high = (bl.pos.y - tl.pos.y) * grid.pixels_per_unit.y;
    const float texels_wide = (tr.uv.x - tl.uv.x) * grid.texels.x;
    const float texels_high = (bl.uv.y - tl.uv.y) * grid.texels.y;
    if (std::fabs(pixels_wide - texels_wide) > kOneToOneTolerance ||
        std::fabs(pixels_high - texels_high) > kOneToOneTolerance) {
        return false;
    }
    // Where the atlas's texel (0, 0) lands, in pixels: the same from every corner of a quad drawn
    // one to one, whether cut at a clip edge or not.
    const float origin_x =
        (tl.pos.x - grid.display_pos.x) * grid.pixels_per_unit.x - tl.uv.x * grid.texels.x;
    const float origin_y =
        (tl.pos.y - grid.display_pos.y) * grid.pixels_per_unit.y - tl.uv.y * grid.texels.y;
    const float dx = to_whole_pixel(origin_x) / grid.pixels_per_unit.x;
    const float dy = to_whole_pixel(origin_y) / grid.pixels_per_unit.y;
    for (int i = 0; i < 4; ++i) {
        quad[i].pos.x += dx;
        quad[i].pos.y += dy;
    }
    return true;
}

}  // namespace

void snap_glyphs_to_pixels(ImDrawData& draw_data, const ImFontAtlas& atlas) {
    if (atlas.TexWidth <= 0 || atlas.TexHeight <= 0 || draw_data.FramebufferScale.x <= 0.0f ||
        draw_data.FramebufferScale.y <= 0.0f) {
        return;
    }
    const Grid grid{draw_data.DisplayPos, draw_data.FramebufferScale,
                    ImVec2(static_cast<float>(atlas.TexWidth), static_cast<float>(atlas.TexHeight)),
                    atlas.TexUvWhitePixel};
    for (int list = 0; list < draw_data.CmdListsCount; ++list) {
        ImDrawList& draw_list = *draw_data.CmdLists[list];
        for (const ImDrawCmd& command : draw_list.CmdBuffer) {
            if (command.UserCallback != nullptr || command.TextureId != atlas.TexID ||
                command.ElemCount == 0) {
                continue;
            }
            // The vertices the command draws.
            unsigned int first = std::numeric_limits<unsigned int>::max();
            unsigned int last = 0;
            for (unsigned int i = 0; i < command.ElemCount; ++i) {
                const unsigned int vertex =
                    command.VtxOffset +
                    draw_list.IdxBuffer[static_cast<int>(command.IdxOffset + i)];
                first = std::min(first, vertex);
                last = std::max(last, vertex);
            }
            // Shapes sample the white texel only, and baked lines have no height in the atlas;
            // glyphs are runs of quads among them.
            ImDrawVert* const vertices = draw_list.VtxBuffer.Data;
            for (unsigned int i = first; i + 3 <= last;) {
                i += snap_quad(vertices + i, grid) ? 4 : 1;
            }
        }
    }
}

}  // namespace kavri
