/*
 * Runs one attempt at creating the keystore: checks the key path, has the file built and written,
 * then leaves status and result in the app state for the page to draw.
 */
#include "ui/keystore/keystore_actions.h"

#include <filesystem>
#include <string_view>

#include "logic/keystore/keystore.h"
#include "logic/platform/paths.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"
#include "ui/shell/status.h"

namespace kavri {

void create_keystore(KavriCsrApp& app) {
    const BlockingAction busy(BlockingKind::Work);
    // Cleared before the first check, so a failed attempt does not show its error beside an
    // earlier result.
    app.keystore_result.reset();
    const std::string_view key_text = platform::path_field_text(app.keystore_key_path);
    if (key_text.empty()) {
        app.keystore_status = error_status(Error("Please choose the private key file."));
        return;
    }
    const std::filesystem::path key_path = platform::path_from_text(key_text);

    auto written = build_and_write_keystore(key_path, app.keystore_password,
                                            app.signed_certificate_pem, app.ca_certificates_pem);
    if (!written) {
        app.keystore_status = error_status(written.error());
        return;
    }

    // The keystore is already written here, so a warning from remembering the path accompanies the
    // success.
    const auto warning = app.persist_last_private_key_path(key_path);
    app.keystore_result = KeystoreResult{std::move(*written), key_path};
    app.keystore_status = success_status("Keystore created successfully.", warning);
}

}  // namespace kavri
