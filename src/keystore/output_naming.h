#pragma once

#include <cstdint>
#include <filesystem>

#include "common/result.h"

namespace kavri {

// One name of the <stem>-keystore.pfx, <stem>-keystore-2.pfx, ... sequence and its place in it
// (1 for the name without a number).
struct KeystoreCandidate {
    std::filesystem::path path;
    std::uint64_t index = 1;
};

// The first name of the sequence, from `first_index` on, under which nothing exists yet.
Result<KeystoreCandidate> first_free_keystore_path(const std::filesystem::path& key_path,
                                                   std::uint64_t first_index);

}  // namespace kavri
