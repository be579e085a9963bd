#include "logic/platform/running_marker.h"
#include "logic/platform/win/windows_api.h"

namespace kavri::platform {

void mark_running() {
    // Never closed: the handle lives as long as the process. A second copy opens the same mutex,
    // which is just as good a mark.
    static const HANDLE marker = ::CreateMutexW(nullptr, FALSE, kRunningMarkerName);
    (void)marker;
}

}  // namespace kavri::platform
