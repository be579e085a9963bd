// Feeds arbitrary bytes to the decoder of dropped and opened certificate files, and what it
// returns to the summary lines and the chain check. Every call must leave the OpenSSL error
// queue empty; a file kept as text must read back as the same certificates; every certificate
// must survive its PEM form.
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "keystore/certificate_files.h"
#include "keystore/certificate_summary.h"
#include "keystore/pem_input.h"

namespace {

[[noreturn]] void violated(const char* what, std::string_view input) {
    std::fprintf(stderr, "certificate files fuzzer: %s (input of %zu bytes)\n", what, input.size());
    ERR_print_errors_fp(stderr);
    std::abort();
}

void expect_empty_queue(const char* call, std::string_view input) {
    if (ERR_peek_error() != 0) violated(call, input);
}

// By encoding; see the PEM fuzzer for why not X509_cmp.
bool same_certificate(X509* a, X509* b) {
    unsigned char* der_a = nullptr;
    unsigned char* der_b = nullptr;
    const int len_a = i2d_X509(a, &der_a);
    const int len_b = i2d_X509(b, &der_b);
    const bool same = len_a > 0 && len_a == len_b &&
                      std::memcmp(der_a, der_b, static_cast<std::size_t>(len_a)) == 0;
    OPENSSL_free(der_a);
    OPENSSL_free(der_b);
    return same;
}

bool same_list(const kavri::ossl::CertificateList& a, const kavri::ossl::CertificateList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_certificate(a[i].get(), b[i].get())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto file = kavri::decode_certificate_file(bytes);
    expect_empty_queue("decode_certificate_file left errors queued", bytes);
    if (!file) {
        if (file.error().message() != kavri::kNotACertificate) violated("unknown refusal", bytes);
        return 0;
    }
    if (file->certificates.empty()) violated("a file without certificates was accepted", bytes);

    if (file->pem_text) {
        auto reread = kavri::read_pem_certificates(*file->pem_text);
        if (!reread || !same_list(*reread, file->certificates)) {
            violated("the text kept as it is reads differently in a field", bytes);
        }
    }
    std::string blocks;
    std::vector<X509*> cas;
    X509* leaf = nullptr;
    for (const auto& cert : file->certificates) {
        blocks += kavri::pem_block(cert.get());
        if (kavri::is_ca_certificate(cert.get())) {
            cas.push_back(cert.get());
        } else {
            leaf = cert.get();
        }
    }
    auto reread = kavri::read_pem_certificates(blocks);
    if (!reread || !same_list(*reread, file->certificates)) {
        violated("a certificate did not survive its PEM form", bytes);
    }
    if (kavri::in_issuer_order(cas, leaf).size() != cas.size()) {
        violated("issuer order lost or added a certificate", bytes);
    }
    expect_empty_queue("sorting left errors queued", bytes);

    const auto lines = kavri::certificate_lines(blocks, std::time(nullptr));
    if (lines.size() != file->certificates.size()) violated("one line per certificate", bytes);
    for (const auto& line : lines) {
        for (const char c : line.text) {
            if (static_cast<unsigned char>(c) < 0x20)
                violated("a control character in a line", bytes);
        }
    }
    if (file->certificates.size() >= 3) {
        const std::string first = kavri::pem_block(file->certificates[0].get());
        const std::string pair = kavri::pem_block(file->certificates[1].get()) +
                                 kavri::pem_block(file->certificates[2].get());
        (void)kavri::chain_problem(first, pair);
    }
    expect_empty_queue("summary left errors queued", bytes);
    return 0;
}
