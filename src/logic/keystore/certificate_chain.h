#pragma once

#include <openssl/x509.h>

#include <span>
#include <vector>

namespace kavri {

// Whether `issuer` issued `subject` by their names: two different certificates, and the issuer's
// name (and key identifier, when the subject names one) is the one the subject gives. Cheap: no
// signature is checked, so the issuer order below can afford it for every candidate.
bool issued_by(X509* subject, X509* issuer);

// Whether the subject's signature verifies with the issuer's key.
bool signed_by(X509* subject, X509* issuer);

// True for a certificate whose key may sign certificates (basic constraints, key usage, or a
// version 1 self-signed root).
bool is_ca_certificate(X509* cert);

// The CA certificates reordered from the bottom up: the one that issued `leaf` (or, without a
// leaf, the one that issued no other) first, then its issuer, and so on; certificates outside
// that line keep their order at the end. Issuers are looked up by name, so a long line costs
// little more than a short one.
std::vector<X509*> in_issuer_order(std::span<X509* const> cas, X509* leaf);

}  // namespace kavri
