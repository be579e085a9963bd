#pragma once

#include "ui/shell/pages.h"

namespace kavri {

struct KavriCsrApp;

// The "Create keystore" page, drawn inside the central scroll area: the whole stack of gaps,
// header card, form card, status line, result card and validation-rules card.
void show_keystore_panel(KavriCsrApp& app);

// The texts of the state that the page draws: the key path, the certificate fields and the lines
// under them, its status and its result card.
void visit_keystore_page_texts(const KavriCsrApp& app, const TextVisitor& visit);

}  // namespace kavri
