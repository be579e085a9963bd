#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ui/platform/linux/gtk_session.h"
#include "ui/platform/services.h"

extern char** environ;

namespace kavri::platform {

// GTK is started on first use only, so a run that never opens a dialog never touches it. The
// program's locale stays as it is.
bool gtk_ready() {
    static const bool ready = [] {
        gtk_disable_setlocale();
        if (gtk_init_check(nullptr, nullptr) != TRUE) return false;
        // The file chooser adds every pick to the desktop's list of recently used files, which
        // the recent manager's "changed" handler then saves (~/.local/share/recently-used.xbel).
        // A run writes only its output files and settings, so that handler does nothing here:
        // the list is never written from this process. (Switching recording off through
        // gtk-recent-files-enabled is no way out: the manager then saves the list empty, erasing
        // the user's history.)
        auto* recent =
            static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
        recent->changed = [](GtkRecentManager*) {};
        return true;
    }();
    return ready;
}

void drain_gtk_events() {
    while (gtk_events_pending() == TRUE) gtk_main_iteration_do(FALSE);
}

namespace {

std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action,
                                                 const char* accept_label,
                                                 const std::filesystem::path& start) {
    if (!gtk_ready()) return std::nullopt;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(nullptr, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    accept_label, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    std::optional<std::filesystem::path> chosen;
    // Escape and the title bar's close button give GTK_RESPONSE_DELETE_EVENT: a cancel.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // Let the dialog actually disappear before the frame goes on.
    drain_gtk_events();
    return chosen;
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
            [](const std::filesystem::path& start) {
                return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", start);
            },
        .pick_file =
            [](const std::filesystem::path& start) {
                return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", start);
            },
        .open_url = open_in_browser,
    };
}

}  // namespace kavri::platform
