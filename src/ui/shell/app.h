#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "logic/csr/csr_form.h"
#include "logic/csr/generation.h"
#include "logic/keystore/certificate_summary.h"
#include "logic/keystore/keystore.h"
#include "logic/settings/app_config.h"
#include "ui/shell/result_actions.h"
#include "ui/shell/status.h"

namespace kavri {

enum class AppMode : std::uint8_t { GenerateCsr, CreateKeystore };

// The whole state of the running program. Drawing reads it and actions change it; nothing else
// survives a frame.
struct KavriCsrApp {
    CsrForm csr_form;
    std::optional<GenerationResult> last_generation;
    StatusMessage csr_status;
    std::string keystore_key_path;
    std::string keystore_password;
    std::string signed_certificate_pem;
    std::string ca_certificates_pem;
    std::optional<KeystoreResult> keystore_result;
    StatusMessage keystore_status;
    AppConfig config;
    AppMode mode = AppMode::GenerateCsr;
    bool terms_accepted = false;
    // Files dropped on the window, taken in by the next frame.
    std::vector<std::filesystem::path> dropped_files;
    // One line per file that the last drop or load refused, under the signed certificate field.
    std::vector<std::string> certificate_file_notes;
    // The confirmation or failure beside a result card's buttons, until the next click.
    std::optional<ResultActionNote> result_action_note;
    // What the certificate fields hold, line by line, made again when their texts change.
    CertificateSummary certificate_summary;

    // The start state: settings read from disk (any failure gives the defaults), default form.
    static KavriCsrApp new_app();

    // Draws one frame into the current ImGui context and runs the actions clicked in it.
    void update();

    void render_menu_bar();

    // Remembers the key path, shows it on the keystore page and saves the settings; returns the
    // warning sentence when saving failed.
    std::optional<std::string> persist_last_private_key_path(const std::filesystem::path& key_path);
};

}  // namespace kavri
