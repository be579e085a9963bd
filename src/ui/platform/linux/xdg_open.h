#pragma once

#include "logic/common/result.h"

namespace kavri::platform {

// Hands `target` (a URL or a folder) to the desktop's opener, xdg-open, without a shell.
// `setsid -f` forks the opener into its own session and exits at once, so the short wait reaps it
// and no child is left behind. Fails when setsid cannot be started or ends unsuccessfully.
Result<void> run_xdg_open(const char* target);

}  // namespace kavri::platform
