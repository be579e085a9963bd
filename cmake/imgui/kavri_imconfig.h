// The program's Dear ImGui configuration, one for every platform (cmake/ImGui.cmake builds the
// library and everything that includes imgui.h with it).
#pragma once

// 32-bit characters: every Unicode scalar value, also those beyond U+FFFF (emoji, rare CJK),
// survives typing, pasting and drawing instead of becoming U+FFFD.
#define IMGUI_USE_WCHAR32

// Every glyph is rasterised by FreeType (misc/freetype), which reads fonts of any origin safely:
// fallback fonts come from the user's own font folders. stb_truetype is not compiled in.
#define IMGUI_ENABLE_FREETYPE

// stb_rect_pack packs the atlas; it comes from Debian's stb, as in Debian's own build of ImGui:
// the shared libstb on Linux, the same sources built into a static library for Windows.
#define IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
#define IMGUI_STB_RECT_PACK_FILENAME <stb/stb_rect_pack.h>
