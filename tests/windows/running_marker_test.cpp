// The installer and the uninstaller find a running program by its named mutex.
#include <gtest/gtest.h>

#include "logic/platform/running_marker.h"
#include "logic/platform/win/windows_api.h"

namespace kavri {
namespace {

bool marker_exists() {
    const HANDLE found = ::OpenMutexW(SYNCHRONIZE, FALSE, platform::kRunningMarkerName);
    if (found == nullptr) return false;
    ::CloseHandle(found);
    return true;
}

TEST(RunningMarker, IsVisibleToOtherProcessesOfTheSessionUnderItsName) {
    ASSERT_FALSE(marker_exists());
    platform::mark_running();
    EXPECT_TRUE(marker_exists());
    // Marking twice keeps the one mark.
    platform::mark_running();
    EXPECT_TRUE(marker_exists());
    EXPECT_STREQ(platform::kRunningMarkerName, L"Local\\KavriCsrAssistant");
}

}  // namespace
}  // namespace kavri
