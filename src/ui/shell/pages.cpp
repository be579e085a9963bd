#include "ui/shell/pages.h"

#include <algorithm>
#include <array>

#include "ui/csr/csr_page.h"
#include "ui/keystore/keystore_page.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

// A new mode adds its page here: a value of AppMode, the menu entry, and its page's functions.
constexpr std::array<Page, 2> kPages{{
    {AppMode::GenerateCsr, "Generate CSR", show_csr_panel, visit_csr_page_texts},
    {AppMode::CreateKeystore, "Create keystore", show_keystore_panel, visit_keystore_page_texts},
}};

}  // namespace

std::span<const Page> pages() {
    return kPages;
}

const Page& page_of(AppMode mode) {
    const auto* found = std::ranges::find(kPages, mode, &Page::mode);
    return found != kPages.end() ? *found : kPages.front();
}

void for_each_state_text(const KavriCsrApp& app, const TextVisitor& visit) {
    for (const Page& page : kPages) page.visit_texts(app, visit);
    if (const auto& note = app.shell.result_action_note) visit(note->text);
}

}  // namespace kavri
