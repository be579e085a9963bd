#include "logic/csr/generation.h"

#include <openssl/obj_mac.h>
#include <openssl/pem.h>

#include <string>

#include "logic/common/ossl.h"
#include "logic/common/text.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

constexpr int kPbkdf2Iterations = 2048;
constexpr int kPbkdf2SaltLength = 16;

Result<ossl::X509NamePtr> build_subject(const CsrForm& form) {
    ossl::X509NamePtr name(X509_NAME_new());
    if (!name) return openssl_failure("Failed to create subject name builder");
    if (auto r = append_if_present_utf8(name.get(), "CN", trimmed(form.common_name)); !r) {
        return fail(std::move(r).error());
    }
    if (auto r = append_if_present_utf8(name.get(), "OU", trimmed(form.organizational_unit)); !r) {
        return fail(std::move(r).error());
    }
    if (auto r = append_utf8_entry(name.get(), "O", trimmed(form.organization)); !r) {
        return fail(std::move(r).error().wrap("Failed to set organization name"));
    }
    if (auto r = append_utf8_entry(name.get(), "organizationIdentifier",
                                   trimmed(form.organization_identifier));
        !r) {
        return fail(std::move(r).error().wrap("Failed to set organization identifier"));
    }
    if (auto r = append_utf8_entry(name.get(), "C", trimmed(form.country)); !r) {
        return fail(std::move(r).error().wrap("Failed to set country"));
    }
    return name;
}

Result<ossl::X509ReqPtr> build_request(const X509_NAME* subject, EVP_PKEY* key) {
    ossl::X509ReqPtr request(X509_REQ_new());
    if (!request) return openssl_failure("Failed to create CSR builder");
    if (X509_REQ_set_subject_name(request.get(), subject) != 1) {
        return openssl_failure("Failed to assign CSR subject");
    }
    if (X509_REQ_set_pubkey(request.get(), key) != 1) {
        return openssl_failure("Failed to assign CSR public key");
    }
    // X509_REQ_sign returns the signature length on success.
    if (X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0) {
        return openssl_failure("Failed to sign CSR");
    }
    return request;
}

// PBES2 with PBKDF2/HMAC-SHA256, 2048 iterations, a 16-byte salt and AES-256-CBC with a 16-byte
// IV. The parameters are set explicitly because library versions differ in their defaults (3.0
// uses 8-byte salts), and the key file must look the same whichever version wrote it.
Result<void> write_encrypted_pkcs8(BIO* out, EVP_PKEY* key, std::string_view password) {
    static constexpr const char* kMessage = "Failed to export encrypted PKCS#8 private key";
    if (!fits_in_int(password)) {
        return fail(Error(kMessage, Error("the password is longer than the library accepts")));
    }
    ossl::X509AlgorPtr scheme(PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), kPbkdf2Iterations, nullptr,
                                                kPbkdf2SaltLength, nullptr, NID_hmacWithSHA256));
    if (!scheme) return openssl_failure(kMessage);
    ossl::Pkcs8InfoPtr info(EVP_PKEY2PKCS8(key));
    if (!info) return openssl_failure(kMessage);
    ossl::X509SigPtr encrypted(PKCS8_set0_pbe(password.data(), static_cast<int>(password.size()),
                                              info.get(), scheme.get()));
    if (!encrypted) return openssl_failure(kMessage);
    (void)scheme.release();  // owned by `encrypted` from here on
    if (PEM_write_bio_PKCS8(out, encrypted.get()) != 1) return openssl_failure(kMessage);
    return {};
}

Result<void> write_plain_pkcs8(BIO* out, EVP_PKEY* key) {
    if (PEM_write_bio_PKCS8PrivateKey(out, key, nullptr, nullptr, -1, nullptr, nullptr) != 1) {
        return openssl_failure("Failed to export PKCS#8 private key");
    }
    return {};
}

Result<void> write_output(const std::filesystem::path& path, std::string_view bytes,
                          platform::FileAccess access) {
    // Exclusive creation: a file that appeared after the existence check (or a planted link) is
    // never replaced or followed.
    if (auto written = platform::write_new_file(path, bytes, access); !written) {
        return fail(
            std::move(written).error().wrap("Failed to write " + platform::display_path(path)));
    }
    return {};
}

}  // namespace

Result<GenerationResult> write_key_and_request(const CsrForm& form, const KeygenRace& race) {
    if (auto valid = form.validate_for_generation(); !valid) return fail(std::move(valid).error());

    const auto dir = platform::path_from_text(platform::path_field_text(form.output_dir));
    const std::string prefix(trimmed(form.file_prefix));
    // Through the platform's text conversion: a plain std::string would be read in the ANSI
    // code page on Windows and turn "företag" into "fÃ¶retag".
    const auto key_path = dir / platform::path_from_text(prefix + ".key");
    const auto csr_path = dir / platform::path_from_text(prefix + ".csr");
    if (platform::path_exists(key_path) || platform::path_exists(csr_path)) {
        return fail("Output files already exist (" + prefix + ".key or " + prefix +
                    ".csr). Change the file name prefix or choose a different output folder.");
    }
    if (auto created = platform::create_directories(dir); !created) {
        return fail(std::move(created).error().wrap("Could not create output directory " +
                                                    platform::display_path(dir)));
    }

    auto key = generate_rsa_key(form.key_size, race);
    if (!key) return fail(std::move(key).error());
    auto subject = build_subject(form);
    if (!subject) return fail(std::move(subject).error());
    auto request = build_request(subject->get(), key->get());
    if (!request) return fail(std::move(request).error());

    {
        // The key's PEM is secret even when encrypted (an unencrypted key is the key itself).
        ossl::BioPtr key_pem(BIO_new(BIO_s_mem()));
        if (!key_pem) {
            return openssl_failure(form.encrypt_private_key
                                       ? "Failed to export encrypted PKCS#8 private key"
                                       : "Failed to export PKCS#8 private key");
        }
        auto exported = form.encrypt_private_key
                            ? write_encrypted_pkcs8(key_pem.get(), key->get(), form.password)
                            : write_plain_pkcs8(key_pem.get(), key->get());
        if (!exported) return fail(std::move(exported).error());
        const SecretBytes key_bytes = ossl::memory_contents(key_pem.get());
        if (auto r = write_output(key_path, key_bytes.view(), platform::FileAccess::Private); !r) {
            return fail(std::move(r).error());
        }
    }

    ossl::BioPtr csr_pem(BIO_new(BIO_s_mem()));
    if (!csr_pem || PEM_write_bio_X509_REQ(csr_pem.get(), request->get()) != 1) {
        return openssl_failure("Failed to encode CSR as PEM");
    }
    const SecretBytes csr_bytes = ossl::memory_contents(csr_pem.get());
    if (auto r = write_output(csr_path, csr_bytes.view(), platform::FileAccess::Shared); !r) {
        return fail(std::move(r).error());
    }
    return GenerationResult{key_path, csr_path, form.subject_summary(),
                            std::string(csr_bytes.view())};
}

Result<void> append_utf8_entry(X509_NAME* name, std::string_view field, std::string_view value) {
    const std::string field_name(field);
    const auto failed = [&field_name](Error cause) {
        return fail(
            Error("Failed to encode " + field_name + " as ASN.1 UTF8String", std::move(cause)));
    };
    // The value is stored as given, so it must already be well-formed UTF-8; otherwise the
    // request would carry a malformed UTF8String.
    if (!is_valid_utf8(value)) return failed(Error("the value is not valid UTF-8"));
    if (!fits_in_int(value)) {
        return failed(Error("the value is longer than the library accepts"));
    }
    // An explicit UTF8String type (rather than MBSTRING_UTF8) keeps the library from choosing
    // PrintableString for fields such as the country.
    if (X509_NAME_add_entry_by_txt(name, field_name.c_str(), V_ASN1_UTF8STRING,
                                   reinterpret_cast<const unsigned char*>(value.data()),
                                   static_cast<int>(value.size()), -1, 0) != 1) {
        return failed(openssl_error());
    }
    return {};
}

Result<void> append_if_present_utf8(X509_NAME* name, std::string_view field,
                                    std::string_view value) {
    if (value.empty()) return {};
    if (auto r = append_utf8_entry(name, field, value); !r) {
        return fail(std::move(r).error().wrap("Failed to set " + std::string(field)));
    }
    return {};
}

}  // namespace kavri
