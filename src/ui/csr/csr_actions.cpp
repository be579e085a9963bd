/*
 * Carries out the CSR form's two actions, generating the files and resetting the form, and leaves
 * the outcome in the app state for the page to show.
 */
#include "ui/csr/csr_actions.h"

#include "logic/csr/generation.h"
#include "logic/platform/paths.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"
#include "ui/shell/status.h"
#include "ui/shell/widgets.h"

namespace kavri {

void generate_key_and_csr(KavriCsrApp& app) {
    const BlockingAction busy(BlockingKind::Work);
    // Dropped first, so that a failed run doesn't leave an earlier result beside its error.
    app.last_generation.reset();
    auto generated = write_key_and_request(app.csr_form);
    if (!generated) {
        app.csr_status = error_status(generated.error());
        return;
    }
    // The files exist by now, so trouble with remembering the path only adds a warning to the
    // success message. The path is used here and below before `generated` is moved from.
    auto warning = app.persist_last_private_key_path(generated->key_path);
    app.keystore_key_path = platform::display_path(generated->key_path);
    app.last_generation = std::move(*generated);
    app.csr_status = success_status("CSR and private key generated successfully.", warning);
}

void reset_form(KavriCsrApp& app) {
    // Assigning would keep the old password bytes in a reused buffer or free them unwiped.
    wipe_string(app.csr_form.password);
    wipe_string(app.csr_form.confirm_password);
    app.csr_form = CsrForm{};
    app.last_generation.reset();
    app.csr_status = StatusMessage{};
}

}  // namespace kavri
