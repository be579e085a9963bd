// The work of the "Generate Key and CSR" action (the key and request written, the settings saved)
// against bare RSA key generation with the same library and against the openssl command line
// doing the same job in a process of its own.
//
// RSA key generation takes a random amount of time (the prime search), so two things are
// measured: medians over many runs with the real generator, which is what a user sees, and runs
// with a seeded generator, where the action and the bare key generation find the very same
// primes and the difference between them is the action's true overhead. The action races its
// key generations as the program does; the bare generation and both seeded runs use one.
//
// The seeded generator replaces the library's random method, an interface deprecated since
// OpenSSL 3.0 but still the only one that reaches every random draw of a key generation there.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/rand.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "logic/common/ossl.h"
#include "logic/csr/generation.h"
#include "logic/csr/key_generation.h"
#include "logic/settings/app_config.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 31;
constexpr int kSeededKeys = 8;

// A private folder for the written files and the settings file, removed at exit.
struct Workspace {
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "kavri-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        ::setenv("HOME", root.c_str(), 1);
        ::unsetenv("USERPROFILE");
        ::unsetenv("APPDATA");
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

// splitmix64: a reproducible byte stream standing in for the system generator.
std::uint64_t g_rng_state = 0;
int seeded_bytes(unsigned char* buf, int num) {
    for (int i = 0; i < num; i += 8) {
        g_rng_state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = g_rng_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (int j = 0; j < 8 && i + j < num; ++j) {
            buf[i + j] = static_cast<unsigned char>(z >> (8 * j));
        }
    }
    return 1;
}
int seeded_status() {
    return 1;
}
RAND_METHOD g_seeded_method = {nullptr, seeded_bytes, nullptr,
                               nullptr, seeded_bytes, seeded_status};

class SeededRandom {
  public:
    SeededRandom() { RAND_set_rand_method(&g_seeded_method); }
    ~SeededRandom() { RAND_set_rand_method(nullptr); }
    static void reseed(std::uint64_t seed) { g_rng_state = seed; }
};

kavri::CsrForm make_form() {
    kavri::CsrForm form;
    form.organization = "ACME AB";
    form.organization_identifier = "559123-4567";
    form.country = "SE";
    form.key_size = 2048;
    form.password = "correct horse battery";
    form.confirm_password = form.password;
    form.output_dir = (workspace().root / "out").string();
    return form;
}

// What the action does: the files written, then the key remembered in the settings. An empty
// text is success, anything else the error.
std::string run_action(kavri::CsrForm& form, const kavri::KeygenRace& race = {}) {
    static int counter = 0;
    form.file_prefix = "key-" + std::to_string(++counter);
    auto generated = kavri::write_key_and_request(form, race);
    if (!generated) return generated.error().message();
    auto saved = kavri::save_app_config(kavri::AppConfig{generated->key_path});
    return saved ? std::string() : saved.error().message();
}

// One generation on the calling thread, as the seeded runs need: their generator is one shared
// stream, so racing generations would draw from it in no fixed order.
const kavri::KeygenRace kOneGeneration = [] {
    kavri::KeygenRace race;
    race.candidates = 1;
    return race;
}();

bool bare_keygen() {
    return kavri::generate_rsa_key(2048, kOneGeneration).has_value();
}

void BM_Action(benchmark::State& state) {
    auto form = make_form();
    for (auto _ : state) {
        if (const std::string error = run_action(form); !error.empty()) {
            state.SkipWithError(error.c_str());
        }
    }
}

void BM_BareKeygen(benchmark::State& state) {
    for (auto _ : state) {
        if (!bare_keygen()) state.SkipWithError("key generation failed");
    }
}

void BM_OpensslReqProcess(benchmark::State& state) {
    const fs::path dir = workspace().root / "cli";
    fs::create_directories(dir);
    const std::string command =
        "openssl req -new -newkey rsa:2048 -sha256 -nodes -subj "
        "'/O=ACME AB/organizationIdentifier=559123-4567/C=SE' -keyout '" +
        (dir / "k.key").string() + "' -out '" + (dir / "k.csr").string() + "' 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("openssl req failed");
    }
}

void BM_ActionSeeded(benchmark::State& state) {
    auto form = make_form();
    SeededRandom seeded;
    for (auto _ : state) {
        for (int seed = 1; seed <= kSeededKeys; ++seed) {
            SeededRandom::reseed(static_cast<std::uint64_t>(seed));
            if (const std::string error = run_action(form, kOneGeneration); !error.empty()) {
                state.SkipWithError(error.c_str());
            }
        }
    }
}

void BM_BareKeygenSeeded(benchmark::State& state) {
    SeededRandom seeded;
    for (auto _ : state) {
        for (int seed = 1; seed <= kSeededKeys; ++seed) {
            SeededRandom::reseed(static_cast<std::uint64_t>(seed));
            if (!bare_keygen()) state.SkipWithError("key generation failed");
        }
    }
}

BENCHMARK(BM_BareKeygen)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Action)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpensslReqProcess)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareKeygenSeeded)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActionSeeded)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Keeps the median of each benchmark so that the ratios can be printed after the run.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median") {
                real[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> real;
    std::map<std::string, double> cpu;
};

void print_ratio(const std::map<std::string, double>& medians, const char* clock, const char* what,
                 const char* over) {
    const auto a = medians.find(what);
    const auto b = medians.find(over);
    if (a == medians.end() || b == medians.end() || b->second <= 0) return;
    const double ratio = a->second / b->second;
    std::printf("%-20s / %-20s %s-time median ratio %.3f (%+.1f%%)\n", what, over, clock, ratio,
                (ratio - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    workspace();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    print_ratio(reporter.real, "real", "BM_Action", "BM_BareKeygen");
    print_ratio(reporter.cpu, "cpu", "BM_Action", "BM_BareKeygen");
    // The process's work happens in a child, so only its wall-clock time means anything.
    print_ratio(reporter.real, "real", "BM_OpensslReqProcess", "BM_BareKeygen");
    print_ratio(reporter.real, "real", "BM_Action", "BM_OpensslReqProcess");
    print_ratio(reporter.real, "real", "BM_ActionSeeded", "BM_BareKeygenSeeded");
    print_ratio(reporter.cpu, "cpu", "BM_ActionSeeded", "BM_BareKeygenSeeded");
    return 0;
}
