#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ui/platform/linux/gtk_dialogs_linux.h"
#include "ui/platform/services.h"

extern char** environ;

namespace kavri::platform {

namespace {

// One path or nothing: a failed dialog counts as a cancel.
std::optional<std::filesystem::path> pick_one(KavriDialogKind kind,
                                              const std::filesystem::path& start) {
    auto picked = run_gtk_dialog(kind, start);
    if (!picked || picked->empty()) return std::nullopt;
    return std::move(picked->front());
}

// Hands the URL to the desktop's opener without a shell. `setsid -f` forks the opener into its own
// session and exits at once, so the short wait below reaps it and no child is left behind.
void open_in_browser(const std::string& url) {
    const char* argv[] = {"setsid", "-f", "xdg-open", url.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "setsid", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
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
