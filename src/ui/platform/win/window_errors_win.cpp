#include "ui/platform/window_errors.h"

namespace kavri::platform {

// Windows reports a message to a vanished window by return value, not through a handler.
void ignore_vanished_message_targets() {}

}  // namespace kavri::platform
