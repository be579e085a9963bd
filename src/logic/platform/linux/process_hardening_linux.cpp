#include <openssl/crypto.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "logic/platform/process_hardening.h"

namespace kavri::platform {

void harden_process() {
    // Both are best effort: a process that could not drop them still works, as it did before.
    // Only the soft limit goes to 0: the programs this one starts (the browser through xdg-open,
    // the file manager) inherit the limits and may still raise theirs to the hard limit, which
    // stays as it was. Not being dumpable already keeps this process's memory out of any dump.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        (void)::setrlimit(RLIMIT_CORE, &core);
    }
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

}  // namespace kavri::platform
