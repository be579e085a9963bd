#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "logic/common/result.h"
#include "logic/common/secret_bytes.h"

namespace kavri::platform {

// One read from an open file into `buffer`: the number of bytes read, 0 at the end, or the failure.
using ReadSome = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// The read loop of both platforms' file readers. Reads to the end of the file, but never more than
// limit + 1 bytes: one byte more than allowed shows a file larger than its size said (it grew, or
// it is a kernel file that reports size 0), and fails with std::errc::file_too_large. The buffer
// starts at the size the file reported (when known) and grows by doubling; a buffer that is
// replaced or given up is wiped, as the bytes may be a private key.
Result<SecretBytes> read_at_most(std::size_t limit, std::optional<std::size_t> reported_size,
                                 const ReadSome& read_some);

// The failure of a file longer than the limit.
Failure file_too_large();

}  // namespace kavri::platform
