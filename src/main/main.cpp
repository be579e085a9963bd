#include "shell/main_window.h"

// The program reads no command line.
int main() {
    return kavri::run_main_window();
}
