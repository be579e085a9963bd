#pragma once

#include "ui/shell/pages.h"

namespace kavri {

struct KavriCsrApp;

// The "Generate CSR" page, drawn inside the central scroll area: the whole stack of gaps, header
// card, form cards, status line, result card and validation-rules card.
void show_csr_panel(KavriCsrApp& app);

// The texts of the state that the page draws: the form's fields (the passwords aside), its status
// and its result card.
void visit_csr_page_texts(const KavriCsrApp& app, const TextVisitor& visit);

}  // namespace kavri
