#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "logic/common/result.h"

namespace kavri {

// The most of a private key file that is read. A key this program writes is under 4 KiB as PEM, a
// 16384-bit RSA key still under 16 KiB; the rest leaves room for a file that also carries its
// certificates. Anything larger is not a key file, and a file of any size is never read whole.
inline constexpr std::size_t kKeyFileLimit = 64 * 1024;

// The keystore written by the last successful run.
struct KeystoreResult {
    std::filesystem::path keystore_path;
    std::filesystem::path key_path;
};

// Checks the key file and password, parses the signed certificate (one PEM certificate) and the
// root CA and intermediate (two), opens the key, checks that the certificate belongs to it and
// writes the PKCS#12 keystore as the first free <stem>-keystore[-n].pfx next to the key file,
// protected by the same password. Returns the keystore's path; the OpenSSL error queue is empty
// afterwards, success or failure.
Result<std::filesystem::path> build_and_write_keystore(const std::filesystem::path& key_path,
                                                       const std::string& password,
                                                       std::string_view signed_certificate_pem,
                                                       std::string_view ca_certificates_pem);

// The first free <stem>-keystore[-n].pfx next to the key file.
Result<std::filesystem::path> next_keystore_output_path(const std::filesystem::path& key_path);

// The keystore entry's name: the key file's stem.
Result<std::string> keystore_friendly_name(const std::filesystem::path& key_path);

}  // namespace kavri
