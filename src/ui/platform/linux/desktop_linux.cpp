/*
 * Picks certificate files through the GTK dialog module and shows a file in its folder. Showing
 * asks the file manager over D-Bus first, because that can select the file, and opens the parent
 * folder through xdg-open only when this fails. Both actions block the caller until the dialog
 * closes or the attempts finish.
 */
#include <gio/gio.h>

#include <system_error>

#include "ui/platform/desktop.h"
#include "ui/platform/linux/gtk_dialogs_linux.h"
#include "ui/platform/linux/xdg_open.h"

namespace kavri::platform {
namespace {

// A file manager that is slow to start answers within this time; a hung one must not hold the
// window any longer.
constexpr int kFileManagerTimeoutMs = 10'000;

// A dialog that could not run and one that was cancelled both come back as an empty list.
std::vector<std::filesystem::path> pick_files(const std::filesystem::path& start) {
    auto picked = run_gtk_dialog(KAVRI_PICK_CERTIFICATES, start);
    return picked ? std::move(*picked) : std::vector<std::filesystem::path>();
}

// The freedesktop file manager interface: opens the folder with the file selected. A fresh
// connection each time, so nothing stays open between clicks and the bus address is read anew.
Result<void> show_items_over_dbus(const std::filesystem::path& file) {
    GError* error = nullptr;
    // Clears `error` once its text is copied, which leaves it null again as GLib requires before
    // the next call that may set it.
    const auto failure = [&error](const char* what) {
        std::string message = what;
        if (error != nullptr) {
            message += ": ";
            message += error->message;
            g_clear_error(&error);
        }
        return fail(std::move(message));
    };
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) return failure("no session bus");
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (bus == nullptr) return failure("cannot connect to the session bus");

    Result<void> result;
    // g_filename_to_uri accepts only absolute paths, so show_in_folder makes the path absolute
    // before it comes here.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (uri == nullptr) {
        result = failure("the path has no file URI");
    } else {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
        // g_variant_new consumes the builder and the call takes over the floating parameters, so
        // neither is released here.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &error);
        if (reply == nullptr) {
            result = failure("no file manager answered");
        } else {
            g_variant_unref(reply);
        }
    }
    // Closing is allowed because this connection is private; the shared one from g_bus_get_sync
    // must not be closed by its users.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return result;
}

// The desktop's opener on the folder.
Result<void> open_folder_with_xdg_open(const std::filesystem::path& folder) {
    // setsid -f reports success as soon as it has forked, so a missing xdg-open would go unnoticed
    // without this look-up.
    gchar* opener = g_find_program_in_path("xdg-open");
    if (opener == nullptr) return fail("xdg-open is not installed");
    g_free(opener);
    return run_xdg_open(folder.c_str());
}

Result<void> show_in_folder(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    auto shown = show_items_over_dbus(absolute);
    if (shown) return shown;
    auto opened = open_folder_with_xdg_open(absolute.parent_path());
    if (opened) return opened;
    // Both attempts failed: the opener's error is wrapped with the D-Bus message, so neither cause
    // is lost.
    return fail(std::move(opened).error().wrap(shown.error().message()));
}

}  // namespace

Desktop native_desktop() {
    return Desktop{
        .pick_files = pick_files,
        .copy_text = copy_text_to_window_clipboard,
        .show_in_folder = show_in_folder,
    };
}

}  // namespace kavri::platform
