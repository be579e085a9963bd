#include "ui/platform/linux/gtk_dialogs_linux.h"
#include "ui/platform/linux/xdg_open.h"
#include "ui/platform/services.h"

namespace kavri::platform {

namespace {

// One path or nothing: a failed dialog counts as a cancel.
std::optional<std::filesystem::path> pick_one(KavriDialogKind kind,
                                              const std::filesystem::path& start) {
    auto picked = run_gtk_dialog(kind, start);
    if (!picked || picked->empty()) return std::nullopt;
    return std::move(picked->front());
}

// Hands the URL to the desktop's opener; a link that cannot be opened does nothing.
void open_in_browser(const std::string& url) {
    (void)run_xdg_open(url.c_str());
}

}  // namespace

Services native_services() {
    return Services{
        .pick_folder =
            [](const std::filesystem::path& start) { return pick_one(KAVRI_PICK_FOLDER, start); },
        .pick_file =
            [](const std::filesystem::path& start) { return pick_one(KAVRI_PICK_FILE, start); },
        .open_url = open_in_browser,
    };
}

}  // namespace kavri::platform
