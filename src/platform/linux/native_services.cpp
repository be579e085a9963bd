#include "platform/services.h"

namespace kavri::platform {

// Placeholder until the GTK dialogs and the browser hand-off land.
Services native_services() {
    return Services{};
}

}  // namespace kavri::platform
