#pragma once

#include <span>

// Files embedded into the program at build time (see cmake/Embed.cmake).
namespace kavri::embedded {
std::span<const unsigned char> app_logo_png();
std::span<const unsigned char> noto_sans_regular();
std::span<const unsigned char> noto_sans_bold();
std::span<const unsigned char> noto_sans_italic();
}  // namespace kavri::embedded
