/* The stb implementations of the Windows build, from Debian's stb headers, as Debian's libstb
 * provides them on Linux: stb_image (the window icon), stb_rect_pack and stb_truetype (the font
 * atlas of Dear ImGui, and the character maps of the system's fonts). stb_rect_pack comes first:
 * stb_truetype then packs with it, the packer that ImGui shares with it. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
