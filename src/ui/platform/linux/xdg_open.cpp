/*
 * Starts xdg-open in a session of its own and waits only for the short-lived setsid process that
 * launches it.
 */
#include "ui/platform/linux/xdg_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace kavri::platform {

Result<void> run_xdg_open(const char* target) {
    // With -f, setsid forks and its parent exits at once. The target is its own argument, so no
    // shell interprets it.
    const char* argv[] = {"setsid", "-f", "xdg-open", target, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, "setsid", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return fail(Error::from_os(std::error_code(spawned, std::generic_category()))
                        .wrap("could not start xdg-open"));
    }
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is reaped and `status` is
    // filled.
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("could not start xdg-open");
    return {};
}

}  // namespace kavri::platform
