/*
 * Copies bytes out of a memory BIO, wraps the OpenSSL error queue in a failure and checks lengths
 * against int.
 */
#include "logic/common/ossl.h"

#include <climits>

namespace kavri::ossl {

SecretBytes memory_contents(BIO* bio) {
    BUF_MEM* mem = nullptr;
    // A BIO without a buffer yields empty bytes, not an error.
    if (BIO_get_mem_ptr(bio, &mem) <= 0 || mem == nullptr || mem->data == nullptr) return {};
    return SecretBytes(std::string_view(mem->data, mem->length));
}

}  // namespace kavri::ossl

namespace kavri {

Failure openssl_failure(std::string message) {
    return fail(Error(std::move(message), openssl_error()));
}

bool fits_in_int(std::string_view bytes) {
    return bytes.size() <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace kavri
