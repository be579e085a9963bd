#pragma once

namespace kavri {

struct KavriCsrApp;

// The "Generate CSR" page, drawn inside the central scroll area: the whole stack of gaps, header
// card, form cards, status line, result card and validation-rules card.
void show_csr_panel(KavriCsrApp& app);

}  // namespace kavri
