#pragma once

#include <cstdint>
#include <filesystem>

#include "logic/common/result.h"

namespace kavri {

// One name of the <stem>-keystore.pfx, <stem>-keystore-2.pfx, ... sequence and its place in it
// (1 for the name without a number).
struct KeystoreCandidate {
    std::filesystem::path path;
    std::uint64_t index = 1;
};

// The search gives up after <stem>-keystore-10000.pfx: a folder that full is not a folder of
// keystores, and a path the file system cannot answer for must not keep the window waiting.
inline constexpr std::uint64_t kLastKeystoreIndex = 10000;

// The first name of the sequence, from `first_index` on, under which nothing exists yet. When
// every name up to the last one is taken, fails with "Failed to write " and the last name.
Result<KeystoreCandidate> first_free_keystore_path(const std::filesystem::path& key_path,
                                                   std::uint64_t first_index);

}  // namespace kavri
