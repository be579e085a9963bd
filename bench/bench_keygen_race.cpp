// Key generation as the program races it, with 1, 2, 4 and 8 generations at once, against the
// openssl command line generating the same key in a process of its own.
//
// A generation's time is mostly two prime searches, so it varies widely from run to run: the
// figures are medians and 90th percentiles over many runs. The contenders take turns within each
// round (in an order that rotates from round to round), so a change of load on the machine hits
// them all alike.
//
//   bench_keygen_race [--rounds N] [--sizes 2048,3072,4096] [--candidates 1,2,4,8]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "logic/csr/key_generation.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<unsigned> parse_list(const char* text) {
    std::vector<unsigned> values;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p) break;
        values.push_back(static_cast<unsigned>(value));
        p = (*end == ',') ? end + 1 : end;
    }
    return values;
}

// One generation by the command line, its output thrown away. False when it did not succeed.
bool cli_generation(unsigned bits) {
    const std::string option = "rsa_keygen_bits:" + std::to_string(bits);
    const char* argv[] = {"openssl",  "genpkey",      "-algorithm", "RSA",
                          "-pkeyopt", option.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool race_generation(unsigned bits, unsigned candidates) {
    kavri::KeygenRace race;
    race.candidates = candidates;
    return kavri::generate_rsa_key(bits, race).has_value();
}

struct Contender {
    std::string name;
    unsigned candidates = 0;  // 0: the command line
    std::vector<double> ms;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size()) + 0.999999);
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
    unsigned rounds = 30;
    std::vector<unsigned> sizes = {2048, 3072, 4096};
    std::vector<unsigned> counts = {1, 2, 4, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes = parse_list(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--candidates") == 0) {
            counts = parse_list(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (rounds == 0 || sizes.empty() || counts.empty()) return 2;
    std::printf("%u rounds; %u logical processors; the program's default is %u generations\n",
                rounds, std::max(1u, std::thread::hardware_concurrency()),
                kavri::default_keygen_candidates());

    for (const unsigned bits : sizes) {
        std::vector<Contender> contenders;
        contenders.push_back({"openssl genpkey", 0, {}});
        for (const unsigned k : counts) contenders.push_back({"K=" + std::to_string(k), k, {}});
        for (unsigned round = 0; round < rounds; ++round) {
            for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
                Contender& c = contenders[(turn + round) % contenders.size()];
                const auto start = Clock::now();
                const bool ok =
                    c.candidates == 0 ? cli_generation(bits) : race_generation(bits, c.candidates);
                const std::chrono::duration<double, std::milli> took = Clock::now() - start;
                if (!ok) {
                    std::fprintf(stderr, "%s failed for %u bits\n", c.name.c_str(), bits);
                    return 1;
                }
                c.ms.push_back(took.count());
            }
        }
        const double cli_median = percentile(contenders[0].ms, 0.5);
        const double cli_p90 = percentile(contenders[0].ms, 0.9);
        std::printf("\n%u-bit RSA, %u generations each\n", bits, rounds);
        std::printf("%-16s %11s %11s %13s %13s\n", "", "median ms", "p90 ms", "median / CLI",
                    "p90 / CLI");
        for (const Contender& c : contenders) {
            const double median = percentile(c.ms, 0.5);
            const double p90 = percentile(c.ms, 0.9);
            std::printf("%-16s %11.1f %11.1f %13.3f %13.3f\n", c.name.c_str(), median, p90,
                        median / cli_median, p90 / cli_p90);
        }
        std::fflush(stdout);
    }
    return 0;
}
