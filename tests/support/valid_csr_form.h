#pragma once

#include <string>

#include "logic/csr/csr_form.h"

namespace kavri::testing {

// Fills the CSR form so that every rule passes with a fast 2048-bit key: ACME AB, identifier
// 559123-4567, country SE, the password twice and the output folder; the prefix is left as is.
inline void fill_valid_csr_form(CsrForm& form, const std::string& password,
                                const std::string& output_dir) {
    form.organization = "ACME AB";
    form.organization_identifier = "559123-4567";
    form.country = "SE";
    form.key_size = 2048;
    form.password = password;
    form.confirm_password = password;
    form.output_dir = output_dir;
}

}  // namespace kavri::testing
