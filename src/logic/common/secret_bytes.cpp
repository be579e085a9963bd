/*
 * Wipes a buffer before it is dropped or shortened. OPENSSL_cleanse is used because a plain memset
 * on dying memory may be optimised away.
 */
#include "logic/common/secret_bytes.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace kavri {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    // Without this test a self-move would wipe the bytes it should keep.
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretBytes::grow(std::size_t size) {
    if (size <= bytes_.size()) return;
    // Resizing in place could free the old buffer unwiped.
    std::vector<char> larger(size);
    std::copy(bytes_.begin(), bytes_.end(), larger.begin());
    wipe();
    bytes_.swap(larger);
}

void SecretBytes::truncate(std::size_t size) {
    if (size >= bytes_.size()) return;
    OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
}

void SecretBytes::wipe() noexcept {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace kavri
