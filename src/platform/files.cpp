#include "platform/files.h"

#include "platform/paths.h"

namespace kavri::platform {

Result<void> create_directories(const std::filesystem::path& path) {
    if (has_nul(path)) {
        return fail(Error::from_os(std::make_error_code(std::errc::invalid_argument)));
    }
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(Error::from_os(ec));
    // create_directories reports success for an existing non-folder on some libraries.
    if (!std::filesystem::is_directory(path, ec)) {
        return fail(Error::from_os(std::make_error_code(std::errc::not_a_directory)));
    }
    return {};
}

}  // namespace kavri::platform
