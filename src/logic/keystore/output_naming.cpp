#include "logic/keystore/output_naming.h"

#include <optional>
#include <string>
#include <system_error>

#include "logic/common/text.h"
#include "logic/keystore/keystore.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

constexpr const char* kNoParent = "The private key path must have a parent directory.";
constexpr const char* kBadFileName = "The private key file name is not valid.";

using NativeString = std::filesystem::path::string_type;

// The stem as UTF-8, or nothing when it is not valid Unicode.
std::optional<std::string> stem_text(const NativeString& stem) {
#ifdef _WIN32
    try {
        const auto u8 = std::filesystem::path(stem).u8string();
        return std::string(u8.begin(), u8.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
#else
    if (!is_valid_utf8(stem)) return std::nullopt;
    return stem;
#endif
}

// The key file's name without its last extension. A leading dot does not start an extension,
// so ".key" is its own stem.
Result<std::filesystem::path> key_stem(const std::filesystem::path& key_path) {
    const std::filesystem::path name = key_path.filename();
    if (name.empty() || name == u8"." || name == u8"..") return fail(kBadFileName);
    std::filesystem::path stem = name.stem();
    if (stem.empty() || !stem_text(stem.native())) return fail(kBadFileName);
    return stem;
}

// A bare file name has the empty path as its folder (the working folder); only a root or an
// empty path has none at all.
bool has_parent(const std::filesystem::path& path) {
    return !path.empty() && path.has_relative_path();
}

}  // namespace

Result<KeystoreCandidate> first_free_keystore_path(const std::filesystem::path& key_path,
                                                   std::uint64_t first_index) {
    if (!has_parent(key_path)) return fail(kNoParent);
    auto stem = key_stem(key_path);
    if (!stem) return fail(std::move(stem).error());
    const std::filesystem::path base = key_path.parent_path() / *stem;
    const auto name = [&base](std::uint64_t index) {
        // Appended piecewise: "-" + to_string trips a false -Wrestrict in GCC 12 at -O3.
        std::string suffix = "-keystore";
        if (index > 1) {
            suffix += '-';
            suffix += std::to_string(index);
        }
        suffix += ".pfx";
        std::filesystem::path candidate = base;
        candidate += platform::path_from_text(suffix);
        return candidate;
    };
    for (std::uint64_t index = first_index; index <= kLastKeystoreIndex; ++index) {
        std::filesystem::path candidate = name(index);
        if (!platform::path_exists(candidate))
            return KeystoreCandidate{std::move(candidate), index};
    }
    return fail(Error::from_os(std::make_error_code(std::errc::file_exists))
                    .wrap("Failed to write " + platform::display_path(name(kLastKeystoreIndex))));
}

Result<std::filesystem::path> next_keystore_output_path(const std::filesystem::path& key_path) {
    auto candidate = first_free_keystore_path(key_path, 1);
    if (!candidate) return fail(std::move(candidate).error());
    return std::move(candidate->path);
}

Result<std::string> keystore_friendly_name(const std::filesystem::path& key_path) {
    auto stem = key_stem(key_path);
    if (!stem) return fail(std::move(stem).error());
    return *stem_text(stem->native());
}

}  // namespace kavri
