// The Linux desktop services against real processes: a private D-Bus daemon with a stand-in file
// manager, and a stand-in xdg-open on PATH.
#ifndef _WIN32

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "ui/platform/desktop.h"

// Checks that showing a file in its folder asks a file manager over D-Bus first, falls back to
// xdg-open with the folder, and fails when neither can be reached. The fakes are steered through
// the environment: each test points DBUS_SESSION_BUS_ADDRESS and PATH at its own bus and opener
// before it calls the desktop service. Results come back by two routes, a mutex-guarded list
// filled by the fake file manager's thread and a record file written by the fake opener's script.
// Bus, manager and opener live in separate processes or threads, so readiness and completion are
// polled for with a time limit.
extern char** environ;

namespace kavri::testing {
namespace {

using namespace std::chrono_literals;

// Polls every 10 ms for up to about 10 s. The condition is tested before the deadline, so one that
// already holds returns true without sleeping.
bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A message bus of this test alone, listening on a socket in `dir`.
class PrivateBus {
  public:
    explicit PrivateBus(const std::filesystem::path& dir) : socket_(dir / "bus") {
        const std::filesystem::path config = dir / "bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon is started to read it.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path="
                              << socket_.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                 "</busconfig>\n";
        const std::string config_arg = "--config-file=" + config.string();
        // --nofork keeps the daemon in the spawned process, so pid_ is the process that the
        // destructor must signal and reap.
        const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile",
                              nullptr};
        // Its complaints about resource limits are no concern of the test.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv),
                         environ) != 0) {
            // Zero marks "no daemon" for ready() and the destructor; a failed spawn leaves the
            // value of pid_ unspecified.
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PrivateBus() {
        // Without this check, kill with pid 0 would signal the test's whole process group.
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const {
        // The socket file appearing is the sign that the daemon has come up; a failed spawn
        // returns false at once, without the wait.
        return pid_ != 0 && wait_for([&] { return std::filesystem::exists(socket_); });
    }
    std::string address() const { return "unix:path=" + socket_.string(); }

  private:
    std::filesystem::path socket_;
    pid_t pid_ = 0;
};

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
    "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
    "</method></interface></node>";

// Answers ShowItems on the bus from a thread of its own and records the URIs it was given.
class FakeFileManager {
  public:
    explicit FakeFileManager(std::string address) : context_(g_main_context_new()) {
        loop_ = g_main_loop_new(context_, FALSE);
        // Started in the constructor's body, not in the initialiser list: the flags, mutex and
        // list that serve() uses are declared after thread_ and must exist first. The address is
        // captured by copy because the parameter ends with the constructor.
        thread_ = std::thread([this, address] { serve(address); });
    }
    ~FakeFileManager() {
        g_main_loop_quit(loop_);
        // The thread uses the loop and the context until serve() returns, so both are released
        // only after the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool ready() const {
        // Waiting for either flag lets a failed set-up end the wait early; ready_ then tells which
        // of the two it was.
        return wait_for([&] { return ready_.load() || failed_.load(); }) && ready_;
    }
    std::vector<std::string> uris() {
        const std::lock_guard lock(mutex_);
        return uris_;
    }

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        auto* manager = static_cast<FakeFileManager*>(self);
        if (g_strcmp0(method, "ShowItems") == 0) {
            gchar** uris = nullptr;
            const gchar* startup_id = nullptr;
            // "^as" allocates a string array that must be freed below, while "&s" only borrows a
            // pointer into the parameters, so startup_id is not freed.
            g_variant_get(parameters, "(^as&s)", &uris, &startup_id);
            const std::lock_guard lock(manager->mutex_);
            for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
                manager->uris_.emplace_back(*uri);
            }
            g_strfreev(uris);
        }
        // The URIs are stored before this reply, so a caller that waits for it finds them in
        // uris(). A null value replies with an empty tuple, which fits a method declared without
        // out arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void serve(const std::string& address) {
        // GDBus dispatches method calls on the context that is the thread's default when the
        // object is registered, so this must come before the registration for loop_ to run
        // on_call.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
        const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        if (bus != nullptr && g_dbus_connection_register_object(
                                  bus, "/org/freedesktop/FileManager1", info->interfaces[0],
                                  &vtable, this, nullptr, nullptr) != 0) {
            GVariant* owned = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (owned != nullptr) {
                g_variant_unref(owned);
                // Set before the loop runs, since g_main_loop_run() blocks until the destructor
                // quits it. A call arriving in between waits on the context until the loop starts.
                ready_ = true;
                g_main_loop_run(loop_);
            }
        }
        // Reached without ready_ when connecting, registering or requesting the name failed; after
        // a normal run ready_ is still true.
        if (!ready_) failed_ = true;
        g_clear_error(&error);
        g_dbus_node_info_unref(info);
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context_);
    }

    GMainContext* context_;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> failed_ = false;
    std::mutex mutex_;
    std::vector<std::string> uris_;
};

// Puts a stand-in xdg-open first on PATH that records its arguments, one per line.
class FakeOpener {
  public:
    FakeOpener() {
        std::ofstream script(bin_ / "xdg-open");
        // The script writes the argument count, then each argument, to a temporary file and
        // renames it, so the record never exists half written. One argument "/x" gives "1\n/x\n".
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record().string()
               << ".tmp'\nmv '" << record().string() << ".tmp' '" << record().string() << "'\n";
        script.close();
        std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
    }
    std::filesystem::path record() const { return bin_ / "arguments"; }
    std::string path_with_opener() const {
        const char* old = std::getenv("PATH");
        // The old PATH is kept behind the fake's folder because the script itself needs mv.
        return bin_.path().string() + ":" + (old != nullptr ? old : "/usr/bin:/bin");
    }
    bool called() const {
        return wait_for([&] { return std::filesystem::exists(record()); });
    }

  private:
    TempDir bin_;
};

class DesktopLinuxTest : public ::testing::Test {
  protected:
    // Declaration order matters here: folder is built from dir, and file from folder.
    TempDir dir;
    // A folder name a shell would act on, to show that no shell is involved.
    std::filesystem::path folder = dir / "keys; $(touch pwned) & co";
    std::filesystem::path file = folder / "acme ab.csr";
    FakeOpener opener;
    void SetUp() override {
        std::filesystem::create_directories(folder);
        write_file(file, "request");
    }
};

TEST_F(DesktopLinuxTest, ShowInFolderAsksTheFileManagerOverTheSessionBus) {
    PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
    // Declared after the bus, so it is destroyed first and closes its connection while the daemon
    // still runs.
    FakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.ready()) << "the stand-in file manager did not get its name";
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const ScopedEnv path("PATH", opener.path_with_opener());

    const Result<void> shown = platform::native_desktop().show_in_folder(file);
    ASSERT_TRUE(shown) << shown.error().full_chain();
    // The expected URI is percent-encoded, so "acme ab.csr" ends as "acme%20ab.csr". Comparing the
    // whole list also shows that just one URI was sent.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.uris(), std::vector<std::string>{uri});
    g_free(uri);
    EXPECT_FALSE(std::filesystem::exists(opener.record()));
}

TEST_F(DesktopLinuxTest, WithoutAFileManagerOnTheBusXdgOpenGetsTheFolder) {
    // Nothing listens on this path, so connecting to the session bus fails.
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    const ScopedEnv path("PATH", opener.path_with_opener());

    const Result<void> shown = platform::native_desktop().show_in_folder(file);
    ASSERT_TRUE(shown) << shown.error().full_chain();
    ASSERT_TRUE(opener.called());
    // The count of 1 shows that the folder, spaces included, arrived as a single argument, and
    // that the file's own name was not passed.
    EXPECT_EQ(read_file(opener.record()), "1\n" + folder.string() + "\n");
    // A shell expanding the folder name would have created this file in its working directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(DesktopLinuxTest, WithNeitherItFails) {
    TempDir empty;
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    // The PATH holds just an empty folder, so neither the fixture's opener nor an installed
    // xdg-open can be found through it.
    const ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(platform::native_desktop().show_in_folder(file));
}

}  // namespace
}  // namespace kavri::testing

#endif  // _WIN32
