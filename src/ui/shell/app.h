#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "logic/csr/csr_form.h"
#include "logic/csr/generation.h"
#include "logic/keystore/keystore.h"
#include "logic/settings/app_config.h"
#include "ui/keystore/keystore_page_state.h"
#include "ui/shell/shell_state.h"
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
    // What the window and the pages keep beyond the fields above, one struct each; a page that
    // keeps nothing more has none.
    ShellState shell;
    KeystorePageState keystore_page;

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
