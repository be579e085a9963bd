/*
 * Holds one shared, replaceable instance, built natively on first use.
 */
#include "ui/platform/services.h"

namespace kavri::platform {

Services& services() {
    static Services current = native_services();
    return current;
}

}  // namespace kavri::platform
