/*
 * Builds a password-protected PKCS#12 keystore from a key, its certificate and a chain, and
 * encodes it as DER. build_pkcs12 works from the inside out: certificates and key go into bags,
 * each list of bags into a safe, both safes into the outer structure, and the MAC comes last
 * because it covers the packed safes. Smart pointers own each part until a list has accepted it,
 * so an early return frees what was made so far. encode_pkcs12_der then serializes the finished
 * structure.
 */
#include "logic/keystore/pkcs12_builder.h"

#include <openssl/pkcs12.h>

namespace kavri {
namespace {

using Pkcs8InfoPtr = ossl::Pkcs8InfoPtr;

// friendlyName and localKeyID, in the order the library's own keystore builder adds them.
bool add_entry_attributes(PKCS12_SAFEBAG* bag, std::string_view friendly_name,
                          unsigned char* key_id, int key_id_length) {
    // The certificate and its key receive the same two attributes; the equal key id is what lets a
    // reader pair them.
    return PKCS12_add_friendlyname_utf8(bag, friendly_name.data(),
                                        static_cast<int>(friendly_name.size())) == 1 &&
           PKCS12_add_localkeyid(bag, key_id, key_id_length) == 1;
}

}  // namespace

Result<ossl::Pkcs12Ptr> build_pkcs12(EVP_PKEY* key, X509* cert, STACK_OF(X509) * chain,
                                     std::string_view password, std::string_view friendly_name) {
    // The casts to int below rely on this check.
    if (!fits_in_int(password) || !fits_in_int(friendly_name)) {
        return fail("password or friendly name too long");
    }
    // A string_view need not end in a NUL, so `pass` must go to OpenSSL together with
    // `pass_length`.
    const char* pass = password.data();
    const int pass_length = static_cast<int>(password.size());

    // Both bags will carry one key id, so a mismatched pair must be stopped before any bag is
    // made.
    if (X509_check_private_key(cert, key) != 1) {
        return openssl_failure("certificate does not match the private key");
    }
    // Room for the largest digest OpenSSL supports; SHA-1 fills 20 bytes of it. The digest serves
    // as an identifier here.
    unsigned char key_id[EVP_MAX_MD_SIZE];
    unsigned int key_id_length = 0;
    if (X509_digest(cert, EVP_sha1(), key_id, &key_id_length) != 1) {
        return openssl_failure("certificate digest");
    }
    const int id_length = static_cast<int>(key_id_length);

    // Certificate bags: the entry's certificate with its attributes, then the chain as given.
    ossl::SafebagStackPtr cert_bags(sk_PKCS12_SAFEBAG_new_null());
    if (!cert_bags) return openssl_failure("certificate bag list");
    // Appends a bag to the list, which owns it; the list itself is never replaced.
    const auto add_cert = [&cert_bags](X509* c) {
        // PKCS12_add_cert wants the address of a list pointer and would create a list if that
        // pointer were null. The check above rules this out, so a local copy of the pointer is
        // enough.
        STACK_OF(PKCS12_SAFEBAG)* bags = cert_bags.get();
        return PKCS12_add_cert(&bags, c);
    };
    // The list owns this bag; the pointer is only borrowed to add the attributes.
    PKCS12_SAFEBAG* cert_bag = add_cert(cert);
    if (cert_bag == nullptr) return openssl_failure("certificate bag");
    if (!add_entry_attributes(cert_bag, friendly_name, key_id, id_length)) {
        return openssl_failure("certificate bag attributes");
    }
    // A null chain has a count of -1, so the loop is skipped and the keystore holds just the
    // entry's certificate.
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        if (add_cert(sk_X509_value(chain, i)) == nullptr) {
            return openssl_failure("chain certificate bag");
        }
    }

    // The key bag: PKCS#8 encrypted with the same PBES2 parameters as the certificates.
    Pkcs8InfoPtr p8(EVP_PKEY2PKCS8(key));
    if (!p8) return openssl_failure("PKCS#8 conversion");
    // With a null salt the library draws a random one of the given length, so this call and the
    // certificate safe below get separate salts.
    ossl::Pkcs12BagPtr key_bag(PKCS12_SAFEBAG_create_pkcs8_encrypt_ex(
        NID_aes_256_cbc, pass, pass_length, nullptr, kKeystorePbkdf2SaltLength, kKeystoreIterations,
        p8.get(), nullptr, nullptr));
    if (!key_bag) return openssl_failure("shrouded key bag");
    if (!add_entry_attributes(key_bag.get(), friendly_name, key_id, id_length)) {
        return openssl_failure("key bag attributes");
    }
    ossl::SafebagStackPtr key_bags(sk_PKCS12_SAFEBAG_new_null());
    // Ownership moves only when the push succeeds. Releasing earlier would leak the bag on
    // failure, and not releasing afterwards would free it twice.
    if (!key_bags || sk_PKCS12_SAFEBAG_push(key_bags.get(), key_bag.get()) <= 0) {
        return openssl_failure("key bag list");
    }
    (void)key_bag.release();

    // The authenticated safe: encrypted certificates first, then the plain key content.
    ossl::Pkcs7StackPtr safes(sk_PKCS7_new_null());
    if (!safes) return openssl_failure("safe list");
    ossl::Pkcs7Ptr cert_safe(PKCS12_pack_p7encdata_ex(
        NID_aes_256_cbc, pass, pass_length, nullptr, kKeystorePbkdf2SaltLength, kKeystoreIterations,
        cert_bags.get(), nullptr, nullptr));
    if (!cert_safe || sk_PKCS7_push(safes.get(), cert_safe.get()) <= 0) {
        return openssl_failure("certificate safe");
    }
    (void)cert_safe.release();
    // This packing adds no encryption of its own; the key was already encrypted when its bag was
    // created.
    ossl::Pkcs7Ptr key_safe(PKCS12_pack_p7data(key_bags.get()));
    if (!key_safe || sk_PKCS7_push(safes.get(), key_safe.get()) <= 0) {
        return openssl_failure("key safe");
    }
    (void)key_safe.release();

    ossl::Pkcs12Ptr p12(PKCS12_init(NID_pkcs7_data));
    // The safes must be packed before the MAC is set, since the MAC is computed over this content.
    if (!p12 || PKCS12_pack_authsafes(p12.get(), safes.get()) != 1) {
        return openssl_failure("authenticated safe");
    }
    // No salt given: a fresh random one of the library's default MAC salt length.
    if (PKCS12_set_mac(p12.get(), pass, pass_length, nullptr, 0, kKeystoreIterations,
                       EVP_sha256()) != 1) {
        return openssl_failure("MAC");
    }
    return p12;
}

Result<SecretBytes> encode_pkcs12_der(PKCS12* p12) {
    // A null output pointer makes i2d_PKCS12 return the size without writing anything.
    const int length = i2d_PKCS12(p12, nullptr);
    if (length <= 0) return openssl_failure("DER length");
    SecretBytes der(static_cast<std::size_t>(length));
    // The encoder moves `out` past the last byte written, so it gets a separate pointer while
    // `der` keeps the start. For 3000 bytes, `out` ends 3000 beyond it.
    unsigned char* out = der.unsigned_data();
    if (i2d_PKCS12(p12, &out) != length) return openssl_failure("DER encoding");
    return der;
}

}  // namespace kavri
