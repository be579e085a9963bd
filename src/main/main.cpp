#include "platform/process_hardening.h"
#include "shell/main_window.h"

// The program reads no command line.
int main() {
    kavri::platform::harden_process();
    return kavri::run_main_window();
}
