#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>

#include "logic/common/ossl.h"
#include "logic/common/result.h"

namespace kavri {

// How a key is searched for: several complete, independent generations run side by side, each on
// its own thread with its own random generator, and the first key found is kept. The others are
// stopped at their next progress report and freed, which clears their private numbers.
struct KeygenRace {
    // How many generations run at once; 0 takes default_keygen_candidates(). With 1 the key is
    // generated on the calling thread alone.
    unsigned candidates = 0;
    // Asked at every progress report of a generation; false stops that generation as a failure.
    // Called on the generation's own thread.
    std::function<bool(unsigned candidate)> keep_going;
    // Told of every complete key before the race is decided, on the generation's own thread.
    std::function<void(unsigned candidate, const EVP_PKEY& key)> on_key;
};

// The logical processors, at least 2 and at most 8.
unsigned default_keygen_candidates();

// An RSA key of `bits` bits with the public exponent 65537. The call returns only after every
// thread it started has ended. Failure: "Failed to generate {bits}-bit RSA key", caused by the
// error of one of the failed generations.
Result<ossl::EvpPkeyPtr> generate_rsa_key(std::uint32_t bits, const KeygenRace& race = {});

}  // namespace kavri
