#include <cstdio>
#include <future>
#include <utility>

#include "logic/platform/process_hardening.h"
#include "ui/platform/embedded.h"
#include "ui/shell/main_window.h"
#include "ui/shell/widgets.h"
#include "ui/shell/window_icon.h"
#ifdef _WIN32
#include "logic/platform/running_marker.h"
#endif

namespace kavri {
namespace {

// Opens the main window and runs frames until it is closed; returns the process exit status.
int run_main_window() {
    // A consistency check of the build, before any window exists. The logo is decoded on a second
    // thread while GLFW starts (where no thread can be made, it is decoded at get()).
    std::future<Result<RgbaImage>> decoding =
        std::async(std::launch::async | std::launch::deferred,
                   [] { return decode_png_rgba(embedded::app_logo_png()); });
    MainWindow window;
    const Result<void> started = window.start();
    Result<RgbaImage> icon = decoding.get();
    if (!icon) {
        std::fprintf(stderr, "app logo PNG should be valid: %s\n", icon.error().message().c_str());
        return 101;
    }
    if (!started) {
        std::fprintf(stderr, "Error: %s\n", started.error().message().c_str());
        return 1;
    }
    // The 6 MB of decoded pixels are released inside, before the first frame.
    if (auto opened = window.open(std::move(*icon)); !opened) {
        std::fprintf(stderr, "Error: %s\n", opened.error().message().c_str());
        return 1;
    }
    KavriCsrApp app = KavriCsrApp::new_app();
    window.run(app);
    wipe_passwords(app);
    return 0;
}

}  // namespace
}  // namespace kavri

// The program reads no command line.
int main() {
    kavri::platform::harden_process();
#ifdef _WIN32
    kavri::platform::mark_running();
#endif
    return kavri::run_main_window();
}
