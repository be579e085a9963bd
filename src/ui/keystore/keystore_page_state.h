#pragma once

#include <string>
#include <vector>

#include "logic/keystore/certificate_summary.h"

namespace kavri {

// What the "Create keystore" page keeps beyond the fields of KavriCsrApp.
struct KeystorePageState {
    // One line per file that the last drop or load refused, under the signed certificate field.
    std::vector<std::string> certificate_file_notes;
    // What the certificate fields hold, line by line, brought up to date by
    // refresh_certificate_summary when their texts change.
    CertificateSummary certificate_summary;
};

}  // namespace kavri
