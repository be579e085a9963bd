#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/secret_bytes.h"

namespace kavri::platform {

enum class FileAccess {
    Shared,   // the platform's default permissions
    Private,  // readable and writable by the owner only (0600 on POSIX)
};

// Creates a new file holding exactly `bytes`. Fails with an OS error whose code is
// std::errc::file_exists when anything exists under the name already; never replaces a file.
// A file that could not be written completely is removed again.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            FileAccess access);

// Creates the file or replaces its whole content in place.
Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file, wiped when released: it may be a private key.
Result<SecretBytes> read_whole_file(const std::filesystem::path& path);

// Creates the folder and every missing ancestor; an existing folder is fine.
Result<void> create_directories(const std::filesystem::path& path);

}  // namespace kavri::platform
