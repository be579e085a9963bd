// The X error handler that keeps the window alive when a drag source vanishes.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "ui/platform/window_errors.h"

// After the test framework, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kavri {
namespace {

int passed_on = 0;

int previous_handler(Display*, XErrorEvent*) {
    ++passed_on;
    return 0;
}

// Only BadWindow from XSendEvent is the program's to ignore; every other error, also BadWindow of
// another request, reaches the handler that was there before, installed once however often the
// program asks (it never becomes its own predecessor).
TEST(WindowErrors, OnlyAMessageToAVanishedWindowIsIgnored) {
    const XErrorHandler original = XSetErrorHandler(previous_handler);
    platform::ignore_vanished_message_targets();
    platform::ignore_vanished_message_targets();
    const XErrorHandler installed = XSetErrorHandler(original);
    ASSERT_NE(installed, previous_handler);

    struct Case {
        unsigned char error_code;
        unsigned char request_code;
        bool passed_on;
    };
    const Case cases[] = {
        {BadWindow, X_SendEvent, false},
        {BadWindow, X_GetProperty, true},
        {BadWindow, X_TranslateCoords, true},
        {BadValue, X_SendEvent, true},
        {BadAccess, X_ChangeWindowAttributes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "error " << int{c.error_code} << ", request " << int{c.request_code});
        passed_on = 0;
        XErrorEvent event{};
        event.type = 0;
        event.error_code = c.error_code;
        event.request_code = c.request_code;
        EXPECT_EQ(installed(nullptr, &event), 0);
        EXPECT_EQ(passed_on, c.passed_on ? 1 : 0);
    }
}

}  // namespace
}  // namespace kavri

#endif
