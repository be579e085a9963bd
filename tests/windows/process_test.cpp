// The test programs carry the program's application manifest (tests/windows/wine-tests.cmake);
// this checks that Windows applied it, so that the other cases run as the program does.
#include <gtest/gtest.h>

#include "logic/platform/win/windows_api.h"

namespace kavri {
namespace {

TEST(ProcessManifest, NarrowStringsAreUtf8) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

}  // namespace
}  // namespace kavri
