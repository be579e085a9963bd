/*
 * Brings certificates and a key file from disk into the keystore page's fields. Dropped files and
 * files picked in the dialog meet in take_in_files, which hands them to the intake logic and puts
 * its answers into the app state. The certificate lines are not rebuilt there:
 * refresh_certificate_summary does that, called by certificate_field_edited after an edit and by
 * the page as it is drawn.
 */
#include "ui/keystore/certificate_intake_actions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>
#include <vector>

#include "logic/csr/csr_form.h"
#include "logic/keystore/certificate_intake.h"
#include "logic/platform/paths.h"
#include "ui/platform/desktop.h"
#include "ui/platform/services.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"

namespace kavri {

void take_in_files(KavriCsrApp& app, std::span<const std::filesystem::path> files) {
    CertificateIntake intake = take_in_certificate_files(files, app.ca_certificates_pem);
    // Notes alone do not count as a change: when every file was refused, the field being edited
    // keeps its focus.
    const bool changes_a_field =
        intake.signed_certificate_pem || intake.ca_certificates_pem || intake.key_path;
    // An absent value leaves its field alone, so taking in just a key file keeps the certificates
    // already pasted.
    if (intake.signed_certificate_pem) {
        app.signed_certificate_pem = std::move(*intake.signed_certificate_pem);
    }
    if (intake.ca_certificates_pem)
        app.ca_certificates_pem = std::move(*intake.ca_certificates_pem);
    if (intake.key_path) app.keystore_key_path = platform::display_path(*intake.key_path);
    app.keystore_page.certificate_file_notes = std::move(intake.notes);
    // A field being edited shows its own copy of the text; let go of it so the new text shows.
    if (changes_a_field && ImGui::GetCurrentContext() != nullptr) ImGui::ClearActiveID();
}

void take_in_dropped_files(KavriCsrApp& app) {
    if (app.shell.dropped_files.empty()) return;
    // The queue is emptied before the page is checked, so files dropped elsewhere are discarded
    // and do not turn up when the keystore page opens later.
    const std::vector<std::filesystem::path> files = std::exchange(app.shell.dropped_files, {});
    if (!app.terms_accepted || app.mode != AppMode::CreateKeystore) return;
    take_in_files(app, files);
}

std::filesystem::path certificate_dialog_start(std::string_view key_path) {
    if (const auto text = platform::dialog_start_text(key_path); !text.empty()) {
        // "/keys/a.key" gives "/keys"; a bare "a.key" has an empty parent and falls through to the
        // default folder.
        std::filesystem::path folder = platform::path_from_text(text).parent_path();
        if (!folder.empty()) return folder;
    }
    return platform::path_from_text(default_output_dir());
}

void load_certificates_from_file(KavriCsrApp& app) {
    const auto& pick_files = platform::desktop().pick_files;
    if (!pick_files) return;
    std::vector<std::filesystem::path> files;
    {
        // Clicks and keys given to the window while the dialog is open are not replayed after it.
        const BlockingAction dialog(BlockingKind::Dialog);
        files = pick_files(certificate_dialog_start(app.keystore_key_path));
    }
    // Cancelled: nothing changes, not even the notes of an earlier load.
    if (files.empty()) return;
    take_in_files(app, files);
}

void certificate_field_edited(KavriCsrApp& app) {
    app.keystore_page.certificate_file_notes.clear();
    refresh_certificate_summary(app);
}

void refresh_certificate_summary(KavriCsrApp& app) {
    update_certificate_summary(app.keystore_page.certificate_summary, app.signed_certificate_pem,
                               app.ca_certificates_pem, platform::services().now());
}

}  // namespace kavri
