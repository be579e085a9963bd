// The GTK file and folder dialogs, built as a module of their own so that the program starts
// without loading GTK: its libraries cost start-up time and memory in every run, and most runs
// open no dialog.

#include <gtk/gtk.h>

#include <string>

#include "ui/platform/linux/gtk_module/gtk_dialogs_abi.h"

namespace {

// GTK is started on the first dialog only. The program's locale stays as it is.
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

// Certificates come as .crt, .cer, .pem, .der, .p7b or .p7c; GTK 3 patterns are case-sensitive.
void add_certificate_filters(GtkFileChooser* chooser) {
    GtkFileFilter* certificates = gtk_file_filter_new();
    gtk_file_filter_set_name(certificates, "Certificates");
    for (const char* extension : {"crt", "cer", "pem", "der", "p7b", "p7c"}) {
        for (const bool upper : {false, true}) {
            std::string pattern = std::string("*.") + extension;
            if (upper) {
                for (char& c : pattern) c = static_cast<char>(g_ascii_toupper(c));
            }
            gtk_file_filter_add_pattern(certificates, pattern.c_str());
        }
    }
    gtk_file_chooser_add_filter(chooser, certificates);  // takes the floating reference
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

int run(int kind, const char* start, KavriPathSink sink, KavriDialogShown shown, void* context) {
    if (!gtk_ready()) return -1;
    const bool folder = kind == KAVRI_PICK_FOLDER;
    const bool certificates = kind == KAVRI_PICK_CERTIFICATES;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, nullptr,
        folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, certificates ? TRUE : FALSE);
    if (certificates) add_certificate_filters(chooser);
    if (start != nullptr && *start != '\0') gtk_file_chooser_set_current_folder(chooser, start);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    if (shown != nullptr) shown(context, accessible, 1);
    int picked = 0;
    // Escape and the title bar's close button give GTK_RESPONSE_DELETE_EVENT: a cancel.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* at = names; at != nullptr; at = at->next) {
            sink(context, static_cast<const char*>(at->data));
            ++picked;
        }
        g_slist_free_full(names, g_free);
    }
    if (shown != nullptr) shown(context, accessible, 0);
    gtk_widget_destroy(dialog);
    // Let the dialog actually disappear before the frame goes on.
    while (gtk_events_pending() == TRUE) gtk_main_iteration_do(FALSE);
    return picked;
}

constexpr KavriGtkDialogs kDialogs{.abi = KAVRI_GTK_DIALOGS_ABI, .run = run};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KavriGtkDialogs* kavri_gtk_dialogs() {
    return &kDialogs;
}
