// Certificate files dropped on the keystore page: the worst the intake's caps let through, and
// the issuer ordering on its own, up to the length of chain a 1 MiB PKCS#7 bundle can hold.
//
// - BM_TakeIn_WorstAccepted: 16 files, the most bytes (4 MiB) and certificates (32) one intake
//   takes: four 1 MiB PEM files of eight chained CA certificates each, the rest blank lines, in
//   top-down order, and twelve more files that are not certificates.
// - BM_TakeIn_TenBundlesOfOneMiB: ten DER PKCS#7 bundles of 1 MiB, each a chain of small
//   certificates; four are read before the byte cap stops the rest, and each is refused for its
//   number of certificates, counted before any is decoded.
// - BM_InIssuerOrder/n: a chain of n CA certificates given top down, without a leaf.
#include <benchmark/benchmark.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/common/ossl.h"
#include "logic/keystore/certificate_chain.h"
#include "logic/keystore/certificate_decoding.h"
#include "logic/keystore/certificate_intake.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

kavri::ossl::EvpPkeyPtr ed25519_key() {
    kavri::ossl::EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    check(key != nullptr, "key");
    return key;
}

// A small CA certificate "CA <n>" signed by `issuer` (itself when null); all share one key, as
// only the names link them.
kavri::ossl::X509Ptr small_ca(EVP_PKEY* key, int n, X509* issuer) {
    kavri::ossl::X509Ptr cert(X509_new());
    check(cert && X509_set_version(cert.get(), 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), n + 1) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) != nullptr,
          "certificate");
    const std::string cn = "CA " + std::to_string(n);
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                     0) == 1,
          "name");
    check(X509_set_issuer_name(cert.get(),
                               issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1,
          "issuer");
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_EXTENSION* ca =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
    check(ca != nullptr && X509_add_ext(cert.get(), ca, -1) == 1, "basic constraints");
    X509_EXTENSION_free(ca);
    check(X509_sign(cert.get(), key, nullptr) > 0, "signature");
    return cert;
}

// CA 0 (self-signed) issues CA 1, which issues CA 2, and so on: root first.
kavri::ossl::CertificateList chain(EVP_PKEY* key, int length) {
    kavri::ossl::CertificateList out;
    for (int i = 0; i < length; ++i) {
        out.push_back(small_ca(key, i, i == 0 ? nullptr : out.back().get()));
    }
    return out;
}

std::vector<X509*> pointers(const kavri::ossl::CertificateList& certs) {
    std::vector<X509*> out;
    for (const auto& cert : certs) out.push_back(cert.get());
    return out;
}

struct Inputs {
    kavri::testing::TempDir dir;
    kavri::ossl::EvpPkeyPtr key = ed25519_key();
    kavri::ossl::CertificateList long_chain = chain(key.get(), 6300);
    std::vector<fs::path> worst_accepted;
    std::vector<fs::path> ten_bundles;
    std::size_t certificates_per_bundle = 0;

    Inputs() {
        const auto eight = chain(key.get(), 8);
        std::string pem;
        for (const auto& cert : eight) pem += kavri::pem_block(cert.get());
        pem.resize(kavri::kCertificateFileLimit, '\n');
        for (int i = 0; i < 16; ++i) {
            const fs::path path = dir / ("file-" + std::to_string(i) + (i < 4 ? ".pem" : ".txt"));
            kavri::testing::write_file(path,
                                       i < 4 ? pem : "Please find the certificates attached.");
            worst_accepted.push_back(path);
        }
        // As many certificates of the long chain as fit in 1 MiB as a bundle.
        std::vector<X509*> all = pointers(long_chain);
        std::size_t fit = all.size();
        std::string bundle;
        for (;;) {
            bundle = kavri::testing::pkcs7_bundle(std::span(all).first(fit),
                                                  kavri::testing::Encoding::Der);
            if (bundle.size() <= kavri::kCertificateFileLimit) break;
            fit = fit * kavri::kCertificateFileLimit / bundle.size() - 1;
        }
        certificates_per_bundle = fit;
        for (int i = 0; i < 10; ++i) {
            const fs::path path = dir / ("bundle-" + std::to_string(i) + ".p7b");
            kavri::testing::write_file(path, bundle);
            ten_bundles.push_back(path);
        }
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

void take_in(benchmark::State& state, const std::vector<fs::path>& files) {
    std::size_t notes = 0;
    for (auto _ : state) {
        const kavri::CertificateIntake intake = kavri::take_in_certificate_files(files, "");
        notes = intake.notes.size();
        benchmark::DoNotOptimize(intake.ca_certificates_pem);
    }
    state.counters["notes"] = static_cast<double>(notes);
}

void BM_TakeIn_WorstAccepted(benchmark::State& state) {
    take_in(state, inputs().worst_accepted);
}

void BM_TakeIn_TenBundlesOfOneMiB(benchmark::State& state) {
    take_in(state, inputs().ten_bundles);
    state.counters["certificates_per_bundle"] =
        static_cast<double>(inputs().certificates_per_bundle);
}

void BM_InIssuerOrder(benchmark::State& state) {
    const std::vector<X509*> all = pointers(inputs().long_chain);
    const auto cas = std::span(all).first(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const std::vector<X509*> ordered = kavri::in_issuer_order(cas, nullptr);
        if (ordered.front() != cas.back()) state.SkipWithError("not ordered from the bottom");
        benchmark::DoNotOptimize(ordered.data());
    }
}

BENCHMARK(BM_TakeIn_WorstAccepted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeIn_TenBundlesOfOneMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InIssuerOrder)->Arg(32)->Arg(6300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
