#pragma once

namespace kavri {

struct KavriCsrApp;

// The "Create keystore" page, drawn inside the central scroll area: the whole stack of gaps,
// header card, form card, status line, result card and validation-rules card.
void show_keystore_panel(KavriCsrApp& app);

}  // namespace kavri
