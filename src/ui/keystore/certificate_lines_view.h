#pragma once

namespace kavri {

struct KavriCsrApp;

// Both draw the keystore page's certificate summary as it is (refresh_certificate_summary brings it
// up to date).

// Under the signed certificate field: one line per certificate (neutral, or red when expired or
// not yet valid), then the red lines naming the files that the last drop or load refused.
void render_signed_certificate_lines(const KavriCsrApp& app);

// Under the CA field: one line per certificate, then the red line when the three certificates do
// not form a chain.
void render_ca_certificate_lines(const KavriCsrApp& app);

}  // namespace kavri
