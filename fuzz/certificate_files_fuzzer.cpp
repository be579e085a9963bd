// Feeds arbitrary bytes to the decoder of dropped and opened certificate files, and what it
// returns to the summary lines and the chain check. Every call must leave the OpenSSL error
// queue empty; a file kept as text must read back as the same certificates; every certificate
// must survive its PEM form; and the same bytes dropped as a file must give the fields nothing
// but blanks and CERTIFICATE blocks (no key or other text from the file, however it is written).
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "logic/common/ossl.h"
#include "logic/keystore/certificate_chain.h"
#include "logic/keystore/certificate_decoding.h"
#include "logic/keystore/certificate_intake.h"
#include "logic/keystore/certificate_summary.h"
#include "logic/keystore/pem_input.h"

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

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_base64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// One block alone decodes as one certificate.
bool is_one_certificate(std::string_view block) {
    kavri::ossl::BioPtr bio(BIO_new_mem_buf(block.data(), static_cast<int>(block.size())));
    kavri::ossl::X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                  : nullptr);
    ERR_clear_error();
    return cert != nullptr;
}

// Blanks and "-----BEGIN CERTIFICATE-----" ... "-----END CERTIFICATE-----" blocks of base64 and
// blanks, each one certificate: what a certificate field may receive from a file.
bool only_blanks_and_certificate_blocks(std::string_view text) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && is_blank(text[at])) ++at;
        if (at == text.size()) return true;
        if (text.substr(at, kBegin.size()) != kBegin) return false;
        const std::size_t body = at + kBegin.size();
        const std::size_t end = text.find(kEnd, body);
        if (end == std::string_view::npos) return false;
        for (std::size_t i = body; i < end; ++i) {
            if (!is_blank(text[i]) && !is_base64(text[i])) return false;
        }
        if (!is_one_certificate(text.substr(at, end + kEnd.size() - at))) return false;
        at = end + kEnd.size();
    }
}

// A folder of the fuzzer's own for the dropped file, removed at exit.
struct DropFolder {
    std::filesystem::path path;
    DropFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kavri-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    DropFolder(const DropFolder&) = delete;
    DropFolder& operator=(const DropFolder&) = delete;
    ~DropFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The input as a dropped file.
std::filesystem::path dropped_file(std::string_view bytes) {
    static const DropFolder folder;
    const std::filesystem::path path = folder.path / "dropped.pem";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void expect_fields_hold_certificates_alone(std::string_view bytes) {
    const std::filesystem::path files[] = {dropped_file(bytes)};
    const kavri::CertificateIntake intake = kavri::take_in_certificate_files(files, "");
    for (const auto& field : {intake.signed_certificate_pem, intake.ca_certificates_pem}) {
        if (field && !only_blanks_and_certificate_blocks(*field)) {
            violated("a field received bytes that are not blanks or certificate blocks", bytes);
        }
    }
    expect_empty_queue("taking the file in left errors queued", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    expect_fields_hold_certificates_alone(bytes);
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
