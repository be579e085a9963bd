#include "logic/platform/win/windows_api.h"

#include "ui/platform/busy_cursor.h"

namespace kavri::platform {

struct BusyCursor::Native {
    HCURSOR previous = nullptr;
    bool shown = false;
};

// SetCursor acts on the calling thread's cursor, which is the window's: nothing of the window
// itself is needed.
BusyCursor::BusyCursor(GLFWwindow*) : native_(std::make_unique<Native>()) {}

BusyCursor::~BusyCursor() = default;

// The window answers no WM_SETCURSOR while the action runs, so the cursor set here stays until
// the action returns.
void BusyCursor::show() {
    native_->previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    native_->shown = true;
}

void BusyCursor::restore() {
    if (!native_->shown) return;
    ::SetCursor(native_->previous);
    native_->shown = false;
}

}  // namespace kavri::platform
