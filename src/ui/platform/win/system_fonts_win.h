#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "ui/platform/system_fonts.h"

namespace kavri::platform::win {

// The system font folder and the user's own font folder.
std::vector<std::filesystem::path> font_folders();

// The first font file in `folders` (the well-known families with wide coverage first, then by
// name) whose character map has `code_point`: .ttf, .otf and every face of a .ttc. Each file's
// character maps are read through FreeType, damaged files and those above the font size limit
// are passed over.
std::optional<FontFace> find_font_in_folders(std::span<const std::filesystem::path> folders,
                                             char32_t code_point);

}  // namespace kavri::platform::win
