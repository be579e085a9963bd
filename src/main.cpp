#include "logic/platform/process_hardening.h"
#include "ui/shell/main_window.h"
#ifdef _WIN32
#include "logic/platform/running_marker.h"
#endif

// The program reads no command line.
int main() {
    kavri::platform::harden_process();
#ifdef _WIN32
    kavri::platform::mark_running();
#endif
    return kavri::run_main_window();
}
