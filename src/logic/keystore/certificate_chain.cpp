/*
 * Arranges CA certificates into an issuing line by matching names, without verifying signatures.
 * The ordering indexes certificates by subject, picks a starting point, then repeatedly looks up
 * the current certificate's issuer among those not yet placed. Results are the caller's own
 * pointers with no reference added, so the certificates must outlive them.
 */
#include "logic/keystore/certificate_chain.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <map>

#include "logic/common/error.h"

namespace kavri {
namespace {

struct NameLess {
    bool operator()(const X509_NAME* a, const X509_NAME* b) const {
        return X509_NAME_cmp(a, b) < 0;
    }
};

// Certificates by a name of theirs (subject or issuer), each name's in the order given.
using ByName = std::map<const X509_NAME*, std::vector<std::size_t>, NameLess>;

// The map's keys point into the certificates themselves, so an index is valid only while they
// live.
ByName index_by(std::span<X509* const> certs, X509_NAME* (*name_of)(const X509*)) {
    ByName index;
    for (std::size_t i = 0; i < certs.size(); ++i) index[name_of(certs[i])].push_back(i);
    return index;
}

}  // namespace

bool issued_by(X509* subject, X509* issuer) {
    // The pointer test keeps a self-signed root from counting as its own issuer, so a lone root
    // can still be the bottom.
    return subject != issuer && X509_check_issued(issuer, subject) == X509_V_OK;
}

bool signed_by(X509* subject, X509* issuer) {
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    // X509_verify can also return a negative value on error, hence the comparison with 1.
    return key != nullptr && X509_verify(subject, key) == 1;
}

bool is_ca_certificate(X509* cert) {
    const bool ca = X509_check_ca(cert) != 0;
    clear_openssl_errors();
    return ca;
}

std::vector<X509*> in_issuer_order(std::span<X509* const> cas, X509* leaf) {
    const ByName by_subject = index_by(cas, X509_get_subject_name);
    std::vector<bool> taken(cas.size(), false);
    std::vector<X509*> out;
    // The first certificate not yet taken among those of `name` for which `pick` holds.
    const auto first_of = [&](const ByName& index, const X509_NAME* name, auto pick) {
        const auto found = index.find(name);
        // cas.size() stands for "none found", since it is never a valid index.
        if (found == index.end()) return cas.size();
        const auto at = std::ranges::find_if(
            found->second, [&](std::size_t i) { return !taken[i] && pick(cas[i]); });
        return at == found->second.end() ? cas.size() : *at;
    };
    const auto take = [&](std::size_t i) {
        // Marking each certificate as taken ends the walk even when two certificates name each
        // other as issuer.
        taken[i] = true;
        out.push_back(cas[i]);
        return cas[i];
    };
    X509* current = leaf;
    if (current == nullptr) {
        // The bottom issued none of the others; those it issued name it as their issuer.
        const ByName by_issuer = index_by(cas, X509_get_issuer_name);
        // Given root, B, A, where root issued B and B issued A, the first two are passed over and
        // A starts the line: A, B, root. If every certificate issued another, none is chosen and
        // the input order stands.
        for (std::size_t i = 0; i < cas.size() && current == nullptr; ++i) {
            const auto issued_by_candidate = [&](X509* other) { return issued_by(other, cas[i]); };
            if (first_of(by_issuer, X509_get_subject_name(cas[i]), issued_by_candidate) ==
                cas.size()) {
                current = take(i);
            }
        }
    }
    while (current != nullptr) {
        const std::size_t issuer =
            first_of(by_subject, X509_get_issuer_name(current),
                     [&](X509* candidate) { return issued_by(current, candidate); });
        current = issuer < cas.size() ? take(issuer) : nullptr;
    }
    for (std::size_t i = 0; i < cas.size(); ++i) {
        if (!taken[i]) out.push_back(cas[i]);
    }
    clear_openssl_errors();
    return out;
}

}  // namespace kavri
