// The key search: several generations race and the first key wins. The keys are checked with the
// library's own key check, the stopping and the faults are driven through the race's hooks, and
// the library's allocator is watched for private numbers left in freed memory.
#include "logic/csr/key_generation.h"

#include <gtest/gtest.h>
#include <malloc.h>  // malloc_usable_size, _msize
#include <openssl/core_names.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logic/common/ossl.h"
#include "logic/csr/generation.h"
#include "temp_dir.h"
#include "valid_csr_form.h"

namespace {

// Byte runs that must never be found in a block the library gives back.
struct FreedMemoryWatch {
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> secrets;
    std::atomic<int> blocks_holding_secrets{0};
};
std::atomic<FreedMemoryWatch*> g_freed_watch{nullptr};

void* watched_malloc(std::size_t size, const char*, int) {
    return std::malloc(size);
}
void* watched_realloc(void* block, std::size_t size, const char*, int) {
    return std::realloc(block, size);
}
void watched_free(void* block, const char*, int) {
    FreedMemoryWatch* watch = g_freed_watch.load();
    if (watch != nullptr && block != nullptr) {
        const auto* data = static_cast<const unsigned char*>(block);
#if defined(_WIN32)
        const std::size_t size = _msize(block);
#else
        const std::size_t size = malloc_usable_size(block);
#endif
        const std::scoped_lock lock(watch->mutex);
        for (const auto& secret : watch->secrets) {
            if (std::search(data, data + size, secret.begin(), secret.end()) != data + size) {
                ++watch->blocks_holding_secrets;
            }
        }
    }
    std::free(block);
}

// The library takes an allocator only before its first allocation, so it is installed while the
// program starts.
const bool g_allocator_watched =
    CRYPTO_set_mem_functions(watched_malloc, watched_realloc, watched_free) == 1;

}  // namespace

namespace kavri {
namespace {

using testing::fill_valid_csr_form;
using testing::TempDir;

ossl::BignumPtr bn_param(const EVP_PKEY& key, const char* name) {
    BIGNUM* value = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(&key, name, &value), 1) << name;
    return ossl::BignumPtr(value);
}

// A bignum's bytes as the library holds them in memory (little-endian words on this machine)
// and as they are encoded; 24 bytes from the middle of either cannot turn up by chance.
std::vector<std::vector<unsigned char>> fingerprints(const BIGNUM& value) {
    const int length = BN_num_bytes(&value);
    std::vector<unsigned char> little(static_cast<std::size_t>(length));
    std::vector<unsigned char> big(little.size());
    BN_bn2lebinpad(&value, little.data(), length);
    BN_bn2binpad(&value, big.data(), length);
    const std::size_t from = little.size() / 2;
    std::vector<std::vector<unsigned char>> runs;
    for (const auto* bytes : {&little, &big}) {
        runs.emplace_back(bytes->begin() + static_cast<std::ptrdiff_t>(from),
                          bytes->begin() + static_cast<std::ptrdiff_t>(from + 24));
    }
    OPENSSL_cleanse(little.data(), little.size());
    OPENSSL_cleanse(big.data(), big.size());
    return runs;
}

// The process's threads as the kernel counts them. Only Linux shows them this way; elsewhere the
// joins are left to std::jthread and not counted.
std::optional<int> thread_count() {
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    }
    ADD_FAILURE() << "no thread count in /proc/self/status";
#endif
    return std::nullopt;
}

// Waits for a count to reach a value, giving up after a minute so that a fault fails the test
// instead of hanging it.
class Countdown {
  public:
    void arrive() {
        const std::scoped_lock lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool wait_for(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(KeyGeneration, KeysOfEverySizeAreValidWithExponent65537) {
    struct Case {
        std::uint32_t bits;
        unsigned candidates;
    };
    for (const Case c : {Case{2048, 1}, Case{2048, 0}, Case{3072, 2}, Case{4096, 8}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.candidates) +
                     " candidates");
        KeygenRace race;
        race.candidates = c.candidates;
        auto key = generate_rsa_key(c.bits, race);
        ASSERT_TRUE(key) << key.error().full_chain();
        const EVP_PKEY& pkey = **key;
        EXPECT_TRUE(EVP_PKEY_is_a(&pkey, "RSA"));
        ossl::EvpPkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key->get(), nullptr));
        ASSERT_TRUE(check);
        EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
        EXPECT_EQ(BN_num_bits(bn_param(pkey, OSSL_PKEY_PARAM_RSA_N).get()),
                  static_cast<int>(c.bits));
        EXPECT_TRUE(BN_is_word(bn_param(pkey, OSSL_PKEY_PARAM_RSA_E).get(), 65537));
    }
}

// Once a key is found the other generations stop at their next progress report instead of
// running to the end, and none of their threads is left behind.
TEST(KeyGeneration, OthersStopOnceTheFirstKeyIsFound) {
    const std::optional<int> threads_before = thread_count();
    Countdown first_key;
    std::mutex mutex;
    std::vector<unsigned> keys_found;
    KeygenRace race;
    race.candidates = 4;
    // The others wait until candidate 0 has its key, so it is the one that wins.
    race.keep_going = [&](unsigned candidate) {
        if (candidate != 0) {
            EXPECT_TRUE(first_key.wait_for(1));
        }
        return true;
    };
    race.on_key = [&](unsigned candidate, const EVP_PKEY&) {
        {
            const std::scoped_lock lock(mutex);
            keys_found.push_back(candidate);
        }
        if (candidate == 0) first_key.arrive();
    };
    auto key = generate_rsa_key(2048, race);
    ASSERT_TRUE(key) << key.error().full_chain();
    EXPECT_EQ(keys_found, std::vector<unsigned>{0});
    EXPECT_EQ(thread_count(), threads_before);
}

// A generation that fails leaves the others running: the key comes from one that did not fail.
TEST(KeyGeneration, AFailedGenerationDoesNotStopTheOthers) {
    for (const unsigned failing : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(failing) + " of 3 failing");
        std::mutex mutex;
        std::vector<unsigned> keys_found;
        KeygenRace race;
        race.candidates = 3;
        race.keep_going = [failing](unsigned candidate) { return candidate >= failing; };
        race.on_key = [&](unsigned candidate, const EVP_PKEY&) {
            const std::scoped_lock lock(mutex);
            keys_found.push_back(candidate);
        };
        auto key = generate_rsa_key(2048, race);
        ASSERT_TRUE(key) << key.error().full_chain();
        ASSERT_FALSE(keys_found.empty());
        EXPECT_TRUE(
            std::ranges::all_of(keys_found, [failing](unsigned c) { return c >= failing; }));
    }
}

// When every generation is stopped the search fails with the generation message, the library's
// error as its cause, whether it ran on one thread or several.
TEST(KeyGeneration, EveryGenerationStoppedIsTheGenerationFailure) {
    for (const unsigned candidates : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(candidates) + " candidates");
        const std::optional<int> threads_before = thread_count();
        std::mutex mutex;
        std::set<unsigned> asked;
        KeygenRace race;
        race.candidates = candidates;
        race.keep_going = [&](unsigned candidate) {
            const std::scoped_lock lock(mutex);
            asked.insert(candidate);
            return false;
        };
        auto key = generate_rsa_key(3072, race);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error().message(), "Failed to generate 3072-bit RSA key");
        EXPECT_NE(key.error().cause(), nullptr);
        EXPECT_EQ(asked.size(), candidates) << "every generation ran";
        EXPECT_EQ(thread_count(), threads_before);
    }
}

// Through the whole request: the generation's message, and neither file is written.
TEST(KeyGeneration, StoppedGenerationWritesNoFiles) {
    TempDir out;
    CsrForm form;
    fill_valid_csr_form(form, "", out.path().string());
    form.encrypt_private_key = false;
    form.file_prefix = "acme";
    KeygenRace race;
    race.keep_going = [](unsigned) { return false; };
    auto written = write_key_and_request(form, race);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "Failed to generate 2048-bit RSA key");
    EXPECT_FALSE(std::filesystem::exists(out / "acme.key"));
    EXPECT_FALSE(std::filesystem::exists(out / "acme.csr"));
}

// Two generations both finish before either claims the win, so one complete key loses. Neither
// its private numbers nor the winner's may be left in memory the library gives back.
TEST(KeyGeneration, FreedKeysLeaveNoPrivateNumbersInMemory) {
    ASSERT_TRUE(g_allocator_watched) << "the library allocated before the test program started";
    FreedMemoryWatch watch;
    Countdown keys;
    KeygenRace race;
    race.candidates = 2;
    race.on_key = [&](unsigned, const EVP_PKEY& key) {
        std::vector<std::vector<unsigned char>> runs;
        for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                 OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
            BIGNUM* value = nullptr;
            ASSERT_EQ(EVP_PKEY_get_bn_param(&key, name, &value), 1) << name;
            for (auto& run : fingerprints(*value)) runs.push_back(std::move(run));
            BN_clear_free(value);
        }
        {
            const std::scoped_lock lock(watch.mutex);
            for (auto& run : runs) watch.secrets.push_back(std::move(run));
        }
        g_freed_watch = &watch;
        keys.arrive();
        EXPECT_TRUE(keys.wait_for(2)) << "the other generation found no key";
    };
    {
        auto key = generate_rsa_key(2048, race);
        ASSERT_TRUE(key) << key.error().full_chain();
    }
    g_freed_watch = nullptr;
    {
        const std::scoped_lock lock(watch.mutex);
        EXPECT_EQ(watch.secrets.size(), 2u * 6u * 2u) << "both keys were watched";
    }
    EXPECT_EQ(watch.blocks_holding_secrets.load(), 0);
}

}  // namespace
}  // namespace kavri
