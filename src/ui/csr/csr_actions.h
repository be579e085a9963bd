#pragma once

namespace kavri {

struct KavriCsrApp;

// The "Generate Key and CSR" action: validates the form, writes <prefix>.key and <prefix>.csr,
// remembers the key and sets the page's status and result.
void generate_key_and_csr(KavriCsrApp& app);

// "Reset Form": the form as it starts (the old passwords wiped), no result, no status.
void reset_form(KavriCsrApp& app);

}  // namespace kavri
