#include "logic/keystore/keystore.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstring>
#include <string>
#include <system_error>

#include "logic/common/ossl.h"
#include "logic/common/text.h"
#include "logic/keystore/output_naming.h"
#include "logic/keystore/pem_input.h"
#include "logic/keystore/pkcs12_builder.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

constexpr const char* kCannotOpenKey =
    "Could not open the private key with the supplied password. Please confirm the key file and "
    "password.";

// Hands the password to the library only when it fits whole; a cut-down password must never
// open a key.
int whole_password_or_nothing(char* buf, int size, int, void* password) {
    const auto& text = *static_cast<const std::string*>(password);
    if (text.size() > static_cast<std::size_t>(size)) return -1;
    std::memcpy(buf, text.data(), text.size());
    return static_cast<int>(text.size());
}

// A password longer than the library's PEM passphrase buffer (PEM_BUFSIZE) would be cut short
// by PEM_read_bio_PrivateKey, although the key was encrypted with all of it: an encrypted PKCS#8
// block is then decrypted directly with the whole password, and anything else only opens when
// it needs no password.
Result<ossl::EvpPkeyPtr> open_with_long_password(std::string_view pem,
                                                 const std::string& password) {
    const auto pem_bio = [&pem] {
        return ossl::BioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    };
    ossl::BioPtr bio = pem_bio();
    if (!bio) return fail(Error(kCannotOpenKey, openssl_error()));
    // A callback that refuses: a PEM header asking for a pass phrase must never make the library
    // prompt on the terminal.
    ossl::X509SigPtr encrypted(PEM_read_bio_PKCS8(
        bio.get(), nullptr, [](char*, int, int, void*) { return -1; }, nullptr));
    if (!encrypted) {
        clear_openssl_errors();
        bio = pem_bio();
        if (!bio) return fail(Error(kCannotOpenKey, openssl_error()));
        ossl::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, whole_password_or_nothing,
                                                     const_cast<std::string*>(&password)));
        if (!key) return fail(Error(kCannotOpenKey, openssl_error()));
        return key;
    }
    ossl::Pkcs8InfoPtr info(
        PKCS8_decrypt(encrypted.get(), password.data(), static_cast<int>(password.size())));
    if (!info) return fail(Error(kCannotOpenKey, openssl_error()));
    ossl::EvpPkeyPtr key(EVP_PKCS82PKEY(info.get()));
    if (!key) return fail(Error(kCannotOpenKey, openssl_error()));
    return key;
}

Result<ossl::EvpPkeyPtr> open_private_key(std::string_view pem, const std::string& password) {
    // Both go to OpenSSL with int lengths; anything longer cannot be the key or its password.
    if (!fits_in_int(pem) || !fits_in_int(password)) {
        return fail(Error(kCannotOpenKey, Error("key file or password too long")));
    }
    if (password.size() > static_cast<std::size_t>(PEM_BUFSIZE)) {
        return open_with_long_password(pem, password);
    }
    ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail(Error(kCannotOpenKey, openssl_error()));
    // No callback: OpenSSL takes the passphrase as given, and ignores it for an unencrypted key.
    ossl::EvpPkeyPtr key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str())));
    if (!key) return fail(Error(kCannotOpenKey, openssl_error()));
    return key;
}

// Writes the keystore as a new file that only the owner can read. A file that appeared under the
// chosen name since it was chosen is never replaced: the next free name of the sequence is taken.
Result<std::filesystem::path> write_keystore_file(const std::filesystem::path& key_path,
                                                  KeystoreCandidate candidate,
                                                  std::string_view der) {
    for (;;) {
        auto written = platform::write_new_file(candidate.path, der, platform::FileAccess::Private);
        if (written) return std::move(candidate.path);
        if (written.error().code() != std::errc::file_exists) {
            return fail(std::move(written).error().wrap("Failed to write " +
                                                        platform::display_path(candidate.path)));
        }
        auto next = first_free_keystore_path(key_path, candidate.index + 1);
        if (!next) return fail(std::move(next).error());
        candidate = std::move(*next);
    }
}

// Every step from the key path check to the written file.
Result<std::filesystem::path> build_and_write(const std::filesystem::path& key_path,
                                              const std::string& password,
                                              std::string_view signed_certificate_pem,
                                              std::string_view ca_certificates_pem) {
    std::error_code ec;
    const auto entry = std::filesystem::status(key_path, ec);
    // A path with a NUL names no file: the lookup would see it cut short, naming another one.
    if (ec || platform::has_nul(key_path)) {
        return fail(
            "The selected private key file does not exist. Please browse to an existing "
            "file.");
    }
    if (!std::filesystem::is_regular_file(entry)) {
        return fail("The selected private key path must point to a file.");
    }
    if (trimmed(password).empty()) return fail("Private key password is required.");

    // Both fields are parsed before the key file is touched.
    auto cert = parse_signed_certificate(signed_certificate_pem);
    if (!cert) return fail(std::move(cert).error());
    auto cas = parse_ca_certificates(ca_certificates_pem);
    if (!cas) return fail(std::move(cas).error());

    auto key_file = platform::read_whole_file(key_path, kKeyFileLimit);
    if (!key_file) {
        return fail(
            std::move(key_file).error().wrap("Could not read " + platform::display_path(key_path)));
    }
    auto key = open_private_key(key_file->view(), password);
    if (!key) return fail(std::move(key).error());

    ossl::EvpPkeyPtr cert_key(X509_get_pubkey(cert->get()));
    if (!cert_key) {
        return fail(
            Error("Could not read the public key from the client certificate.", openssl_error()));
    }
    // 0 (other key), -1 (other type) and -2 (not comparable) are all a mismatch.
    if (EVP_PKEY_eq(cert_key.get(), key->get()) != 1) {
        clear_openssl_errors();
        return fail("The signed certificate does not match the selected private key.");
    }

    auto output = first_free_keystore_path(key_path, 1);
    if (!output) return fail(std::move(output).error());
    auto friendly_name = keystore_friendly_name(key_path);
    if (!friendly_name) return fail(std::move(friendly_name).error());

    ossl::X509StackPtr chain(sk_X509_new_null());
    if (!chain) return fail(Error("Failed to prepare the certificate chain", openssl_error()));
    for (auto& ca : *cas) {
        if (sk_X509_push(chain.get(), ca.get()) <= 0) {
            return fail(Error("Failed to prepare the certificate chain", openssl_error()));
        }
        (void)ca.release();  // the stack owns it now
    }

    auto p12 = build_pkcs12(key->get(), cert->get(), chain.get(), password, *friendly_name);
    if (!p12) return fail(std::move(p12).error().wrap("Failed to build the PKCS#12 keystore"));
    auto der = encode_pkcs12_der(p12->get());
    if (!der) return fail(std::move(der).error().wrap("Failed to encode the PKCS#12 keystore"));

    return write_keystore_file(key_path, std::move(*output), der->view());
}

}  // namespace

Result<std::filesystem::path> build_and_write_keystore(const std::filesystem::path& key_path,
                                                       const std::string& password,
                                                       std::string_view signed_certificate_pem,
                                                       std::string_view ca_certificates_pem) {
    auto written = build_and_write(key_path, password, signed_certificate_pem, ca_certificates_pem);
    // Every failure above drained the queue into its error; this only guards the promise that
    // a keystore run never leaves OpenSSL errors behind.
    clear_openssl_errors();
    return written;
}

}  // namespace kavri
