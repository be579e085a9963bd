#include <openssl/crypto.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/process_hardening.h"

namespace kavri::platform {

void harden_process() {
    // Both are best effort: a process that could not drop them still works, as it did before.
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

}  // namespace kavri::platform
