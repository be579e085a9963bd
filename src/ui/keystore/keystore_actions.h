#pragma once

namespace kavri {

struct KavriCsrApp;

// The "Create keystore" action: builds the keystore from the page's fields, remembers the key and
// sets the page's status and result.
void create_keystore(KavriCsrApp& app);

}  // namespace kavri
