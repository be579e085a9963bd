#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string_view>

#include "logic/common/ossl.h"
#include "logic/common/result.h"
#include "logic/common/secret_bytes.h"

namespace kavri {

// Parameters of every password-based protection in the keystore.
inline constexpr int kKeystoreIterations = 2048;
inline constexpr int kKeystorePbkdf2SaltLength = 16;

// A PKCS#12 keystore holding `cert` with `friendly_name` and the SHA-1 of its DER as localKeyID,
// then the `chain` certificates in order, in one PBES2 encrypted-data content; then `key` as one
// PBES2 shrouded key bag with the same attributes in a plain data content; an HMAC-SHA256 MAC.
// PBES2 is PBKDF2-HMAC-SHA256 with a 16-byte random salt and AES-256-CBC. The parameters are
// given explicitly so the file does not change with the library's defaults. A certificate that
// does not belong to the key is refused. The password must fit in an int.
Result<ossl::Pkcs12Ptr> build_pkcs12(EVP_PKEY* key, X509* cert, STACK_OF(X509) * chain,
                                     std::string_view password, std::string_view friendly_name);

// The DER encoding of a keystore.
Result<SecretBytes> encode_pkcs12_der(PKCS12* p12);

}  // namespace kavri
