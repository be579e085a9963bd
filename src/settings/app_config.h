#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"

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

}  // namespace kavri
