#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace kavri {

struct KavriCsrApp;

// The keystore written by the last successful run.
struct KeystoreResult {
    std::filesystem::path keystore_path;
    std::filesystem::path key_path;
};

// The "Create keystore" action.
void create_keystore(KavriCsrApp& app);

// The first free <stem>-keystore[-n].pfx next to the key file.
Result<std::filesystem::path> next_keystore_output_path(const std::filesystem::path& key_path);

// The keystore entry's name: the key file's stem.
Result<std::string> keystore_friendly_name(const std::filesystem::path& key_path);

}  // namespace kavri
