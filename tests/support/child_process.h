#pragma once

// Running a piece of a test in a forked child (POSIX only): limits, lost privileges, changed
// standard streams and process flags stay in the child, and a child that hangs is ended.
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace kavri::testing {

// The unprivileged user that cross-user tests switch to.
inline constexpr uid_t kNobody = 65534;

// Runs `action` in a forked child and returns the text it reports. A child that dies says so in
// the report; one still running after `timeout_seconds` is killed by an alarm and reported so.
inline std::string in_child(const std::function<std::string()>& action,
                            unsigned timeout_seconds = 60) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(timeout_seconds);
        std::string report;
        try {
            report = action();
        } catch (const std::exception& e) {
            // Never let the child fall back into the test runner.
            report = std::string("exception: ") + e.what();
        }
        std::string_view rest = report;
        while (!rest.empty()) {
            const ssize_t n = ::write(fds[1], rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        report += " [child still running after " + std::to_string(timeout_seconds) + " s]";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " [child ended with status " + std::to_string(status) + "]";
    }
    return report;
}

// Makes the calling (child) process the unprivileged user; true when it is not root afterwards.
inline bool become_nobody() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace kavri::testing
