/*
 * File names are plain bytes on Linux, so text becomes a path unchanged, and only display_path,
 * meant for showing, may lose what is not valid Unicode.
 */
#include <cstdlib>

#include "logic/common/text.h"
#include "logic/platform/paths.h"

namespace kavri::platform {

std::string display_path(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string_view path_field_text(std::string_view field) {
    return trimmed(field);
}

std::string_view dialog_start_text(std::string_view field) {
    return field;
}

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path temp_directory() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    // An error, such as TMPDIR naming something that is not a folder, falls back to /tmp.
    return ec ? std::filesystem::path("/tmp") : dir;
}

bool path_exists(const std::filesystem::path& path) {
    if (has_nul(path)) return false;
    std::error_code ec;
    (void)std::filesystem::status(path, ec);
    // A missing name sets ec too, so it gives false.
    return !ec;
}

}  // namespace kavri::platform
