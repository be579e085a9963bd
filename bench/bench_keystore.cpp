// The work of the "Create keystore" action (the keystore written, the settings saved) on a
// 4096-bit key against `openssl pkcs12 -export` building a
// keystore from the same key file, certificate and chain in a process of its own. The ratio of
// the two medians is printed at the end (the goal is at most 0.3).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "logic/keystore/keystore.h"
#include "logic/settings/app_config.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "bench password";
constexpr int kRepetitions = 15;

// The inputs, made once: a 4096-bit key file encrypted with the password, its certificate, and
// the root and intermediate, as files for the command line and as text for the action.
struct Inputs {
    kavri::testing::ScopedHome home;  // the settings are saved here
    kavri::testing::TempDir dir;
    fs::path key_file = dir / "acme.key";
    fs::path leaf_file = dir / "leaf.pem";
    fs::path ca_file = dir / "ca.pem";
    std::string leaf_pem;
    std::string ca_pem;

    Inputs() {
        const auto key = kavri::testing::make_rsa_key(4096);
        kavri::testing::write_pkcs8_key_file(key_file, key.get(), std::string(kPassword));
        leaf_pem = kavri::testing::test_pki().issue_leaf(key.get());
        ca_pem = kavri::testing::test_pki().ca_pem();
        kavri::testing::write_file(leaf_file, leaf_pem);
        kavri::testing::write_file(ca_file, ca_pem);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

void BM_CreateKeystore(benchmark::State& state) {
    Inputs& in = inputs();
    for (auto _ : state) {
        auto written =
            kavri::build_and_write_keystore(in.key_file, kPassword, in.leaf_pem, in.ca_pem);
        auto saved = kavri::save_app_config(kavri::AppConfig{in.key_file});
        state.PauseTiming();
        if (!written || !saved) {
            state.SkipWithError(!written ? written.error().message().c_str()
                                         : saved.error().message().c_str());
            break;
        }
        fs::remove(*written);
        state.ResumeTiming();
    }
}

// Runs the command without a shell and waits for it; false when it did not exit with 0.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_OpensslPkcs12Export(benchmark::State& state) {
    Inputs& in = inputs();
    const fs::path out = in.dir / "cli.pfx";
    setenv("KAVRI_BENCH_PASS", kPassword, 1);
    for (auto _ : state) {
        const bool ok = run({"openssl", "pkcs12", "-export", "-inkey", in.key_file.string(),
                             "-passin", "env:KAVRI_BENCH_PASS", "-in", in.leaf_file.string(),
                             "-certfile", in.ca_file.string(), "-name", "acme", "-passout",
                             "env:KAVRI_BENCH_PASS", "-out", out.string()});
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("openssl pkcs12 -export failed");
            break;
        }
        fs::remove(out);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CreateKeystore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpensslPkcs12Export)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the medians so the ratio can be printed after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto action = reporter.medians.find("BM_CreateKeystore");
    const auto cli = reporter.medians.find("BM_OpensslPkcs12Export");
    if (action != reporter.medians.end() && cli != reporter.medians.end() && cli->second > 0) {
        std::printf("create_keystore / openssl pkcs12 -export (medians): %.3f (goal <= 0.3)\n",
                    action->second / cli->second);
    }
    benchmark::Shutdown();
    return 0;
}
