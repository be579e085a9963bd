#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "logic/common/result.h"

namespace kavri {

// The settings kept between runs: the private key file last written or used.
struct AppConfig {
    std::optional<std::filesystem::path> last_private_key_path;

    bool operator==(const AppConfig&) const = default;
};

// Where config.json lives; resolved anew on every call.
std::filesystem::path config_file_path();

// Reads the settings file; a missing file gives the defaults.
Result<AppConfig> load_app_config();

// Writes the settings file, creating its folder when needed.
Result<void> save_app_config(const AppConfig& config);

// The settings held by a config.json text. Strict: one object, the path member a string or null
// and at most once, nothing after the object, no byte-order mark.
Result<AppConfig> parse_app_config(std::string_view text);

// The exact text that save_app_config writes. Fails when the path is not valid Unicode.
Result<std::string> serialize_app_config(const AppConfig& config);

}  // namespace kavri
