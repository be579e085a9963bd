#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kavri {

// Bytes that may be secret (a key file, a key's PEM, a keystore's DER). The memory is wiped with
// OPENSSL_cleanse before it is released or replaced, and the bytes are never copied implicitly.
class SecretBytes {
  public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    explicit SecretBytes(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(SecretBytes&&) noexcept = default;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { wipe(); }

    char* data() { return bytes_.data(); }
    const char* data() const { return bytes_.data(); }
    unsigned char* unsigned_data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

    // Grows to `size` bytes (new ones zero) in a new buffer; the old buffer is wiped.
    void grow(std::size_t size);
    // Keeps the first `size` bytes; the rest are wiped.
    void truncate(std::size_t size);

  private:
    void wipe() noexcept;

    std::vector<char> bytes_;
};

}  // namespace kavri
