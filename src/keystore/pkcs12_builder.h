#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string_view>
#include <vector>

#include "common/ossl.h"
#include "common/result.h"

namespace kavri {

// Bytes that are wiped before their memory is released.
class WipedBytes {
  public:
    WipedBytes() = default;
    explicit WipedBytes(std::size_t size) : bytes_(size) {}
    WipedBytes(WipedBytes&&) = default;
    WipedBytes& operator=(WipedBytes&& other) noexcept;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { wipe(); }

    unsigned char* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

  private:
    void wipe() noexcept;

    std::vector<unsigned char> bytes_;
};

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
Result<WipedBytes> encode_pkcs12_der(PKCS12* p12);

}  // namespace kavri
