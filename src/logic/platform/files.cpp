/*
 * Capped reading and folder creation shared by both platforms. A platform reader passes
 * read_at_most its read callback and the size the system reported; the loop calls it until it
 * returns 0 or fails, or the cap is reached. The readers' own size checks and the loop both report
 * file_too_large.
 */
#include "logic/platform/files.h"

#include <algorithm>

#include "logic/platform/bounded_read.h"
#include "logic/platform/paths.h"

namespace kavri::platform {

Failure file_too_large() {
    return fail(Error::from_os(std::make_error_code(std::errc::file_too_large)));
}

Result<SecretBytes> read_at_most(std::size_t limit, std::optional<std::size_t> reported_size,
                                 const ReadSome& read_some) {
    const std::size_t most = limit + 1;
    constexpr std::size_t kUnknownSizeStart = 4096;
    const bool known = reported_size && *reported_size > 0;  // kernel files report 0
    // The spare byte lets the final read return 0 without growing: a reported 10 gives 11 bytes.
    SecretBytes out(std::min(most, known ? *reported_size + 1 : kUnknownSizeStart));
    std::size_t length = 0;
    for (;;) {
        // Room is made before reading, as a zero-byte read would return 0 and pass for the end.
        if (length == out.size()) {
            if (out.size() == most) break;
            out.grow(std::min(most, out.size() * 2));
        }
        auto n = read_some(out.data() + length, out.size() - length);
        if (!n) return fail(std::move(n).error());
        if (*n == 0) break;
        length += *n;
    }
    if (length > limit) return file_too_large();
    out.truncate(length);  // shrinking keeps the buffer, so nothing is copied
    return out;
}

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
