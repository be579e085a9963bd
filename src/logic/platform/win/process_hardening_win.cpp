#include <openssl/crypto.h>

#include "logic/platform/process_hardening.h"
#include "logic/platform/win/windows_api.h"

namespace kavri::platform {

void harden_process() {
    // GLFW and the system libraries load further DLLs by bare name; without this a DLL of that
    // name in the program's folder or the current folder would be loaded instead.
    (void)::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

}  // namespace kavri::platform
