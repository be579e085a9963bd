#include "logic/csr/key_generation.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kavri {
namespace {

constexpr unsigned kMinCandidates = 2;
constexpr unsigned kMaxCandidates = 8;
constexpr unsigned kPublicExponent = 65537;

class Race {
  public:
    Race(std::uint32_t bits, const KeygenRace& options) : bits_(bits), options_(options) {}

    // One complete generation; the key it finds wins unless another was found first.
    void run(unsigned index) {
        Candidate candidate{this, index};
        auto key = generate(candidate);
        if (!key) {
            const std::scoped_lock lock(mutex_);
            if (!first_error_) first_error_ = std::move(key).error();
            return;
        }
        if (options_.on_key) options_.on_key(index, **key);
        const std::scoped_lock lock(mutex_);
        if (!winner_) {
            winner_ = std::move(*key);
            decided_.store(true, std::memory_order_release);
        }
        // A key that came second is freed here, its private numbers cleared by the library.
    }

    ossl::EvpPkeyPtr take_winner() { return std::move(winner_); }
    std::optional<Error> take_error() { return std::move(first_error_); }

  private:
    struct Candidate {
        Race* race;
        unsigned index;
    };

    // The library's progress callback: returning 0 stops the generation.
    static int progress(EVP_PKEY_CTX* ctx) {
        const auto* candidate = static_cast<const Candidate*>(EVP_PKEY_CTX_get_app_data(ctx));
        return candidate->race->keeps_going(candidate->index) ? 1 : 0;
    }

    bool keeps_going(unsigned index) const {
        if (decided_.load(std::memory_order_acquire)) return false;
        return !options_.keep_going || options_.keep_going(index);
    }

    // Every failure drains this thread's error queue into the error, so no thread ends with
    // errors queued.
    Result<ossl::EvpPkeyPtr> generate(Candidate& candidate) const {
        ossl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0) return fail(openssl_error());
        if (EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits_)) <= 0) {
            return fail(openssl_error());
        }
        // The library's default exponent is 65537 too; it is set so that the key never depends
        // on that default.
        ossl::BignumPtr exponent(BN_new());
        if (!exponent || BN_set_word(exponent.get(), kPublicExponent) != 1 ||
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) <= 0) {
            return fail(openssl_error());
        }
        EVP_PKEY_CTX_set_app_data(ctx.get(), &candidate);
        EVP_PKEY_CTX_set_cb(ctx.get(), &Race::progress);
        EVP_PKEY* raw = nullptr;
        if (EVP_PKEY_keygen(ctx.get(), &raw) <= 0) {
            EVP_PKEY_free(raw);
            return fail(openssl_error());
        }
        return ossl::EvpPkeyPtr(raw);
    }

    std::uint32_t bits_;
    const KeygenRace& options_;
    std::atomic<bool> decided_{false};
    std::mutex mutex_;
    ossl::EvpPkeyPtr winner_;
    std::optional<Error> first_error_;
};

}  // namespace

unsigned default_keygen_candidates() {
    return std::clamp(std::thread::hardware_concurrency(), kMinCandidates, kMaxCandidates);
}

Result<ossl::EvpPkeyPtr> generate_rsa_key(std::uint32_t bits, const KeygenRace& options) {
    const unsigned candidates =
        options.candidates == 0 ? default_keygen_candidates() : options.candidates;
    Race race(bits, options);
    {
        // The calling thread runs the first generation itself; the threads are joined before
        // the race is read, so none of them outlives this call.
        std::vector<std::jthread> helpers;
        helpers.reserve(candidates - 1);
        for (unsigned index = 1; index < candidates; ++index) {
            try {
                helpers.emplace_back([&race, index] { race.run(index); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the race runs with those it has
            }
        }
        race.run(0);
    }
    if (auto key = race.take_winner()) return key;
    auto cause = race.take_error();
    const std::string message = "Failed to generate " + std::to_string(bits) + "-bit RSA key";
    if (!cause) return fail(message);
    return fail(Error(message, std::move(*cause)));
}

}  // namespace kavri
