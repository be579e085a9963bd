/*
 * Finds the GTK dialog module, loads it and runs dialogs through its C function table. The first
 * dialog triggers the load, and its outcome, good or bad, is kept for the rest of the run. Picked
 * paths come back through a callback while the dialog's run function is still active.
 */
#include "ui/platform/linux/gtk_dialogs_linux.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "ui/platform/accessibility_export.h"

namespace kavri::platform {

// For /opt/app/bin/program this gives /opt/app/lib/kavri-csr-assistant/kavri-gtk-dialogs.so, then
// /opt/app/bin/kavri-gtk-dialogs.so.
std::vector<std::filesystem::path> gtk_dialogs_candidates(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    return {folder.parent_path() / "lib" / "kavri-csr-assistant" / kGtkDialogsModule,
            folder / kGtkDialogsModule};
}

Result<const KavriGtkDialogs*> load_gtk_dialogs(
    const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        // Loaded for good: GTK keeps threads and type registrations that cannot be unloaded.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // Only a candidate that is not there is skipped. One that exists but cannot be loaded or
        // does not fit ends the search with an error, so a broken installed module is reported and
        // not hidden by the next candidate.
        if (module == nullptr) {
            const char* why = dlerror();
            return fail(std::string("cannot load ") + candidate.string() + ": " +
                        (why != nullptr ? why : "unknown error"));
        }
        auto entry = reinterpret_cast<KavriGtkDialogsEntry>(dlsym(module, KAVRI_GTK_DIALOGS_ENTRY));
        const KavriGtkDialogs* dialogs = entry != nullptr ? entry() : nullptr;
        // The version is compared before `run` is read, since another version may lay out or use
        // the table differently.
        if (dialogs == nullptr || dialogs->abi != KAVRI_GTK_DIALOGS_ABI ||
            dialogs->run == nullptr) {
            return fail(candidate.string() + " is not a dialog module of this version");
        }
        return dialogs;
    }
    std::string searched;
    for (const auto& candidate : candidates) {
        if (!searched.empty()) searched += ", ";
        searched += candidate.string();
    }
    return fail("no dialog module at " + searched);
}

namespace {

std::filesystem::path this_program() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

const KavriGtkDialogs* module_of_this_program() {
    // A static initializer runs once, even with several threads calling. A null result is kept
    // too, so a failed load is neither tried nor reported again.
    static const KavriGtkDialogs* const dialogs = []() -> const KavriGtkDialogs* {
        auto loaded = load_gtk_dialogs(gtk_dialogs_candidates(this_program()));
        if (!loaded) {
            std::fprintf(stderr, "kavri-csr-assistant: no file dialogs: %s\n",
                         loaded.error().message().c_str());
            return nullptr;
        }
        return *loaded;
    }();
    return dialogs;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> run_gtk_dialog(
    KavriDialogKind kind, const std::filesystem::path& start) {
    const KavriGtkDialogs* dialogs = module_of_this_program();
    if (dialogs == nullptr) return std::nullopt;
    std::vector<std::filesystem::path> picked;
    // Lambdas without captures convert to the plain C function pointers of the boundary, so the
    // list travels as `context`. Each path is copied into it because the module frees its own
    // strings before `run` returns.
    const int count = dialogs->run(
        kind, start.c_str(),
        [](void* context, const char* path) {
            static_cast<std::vector<std::filesystem::path>*>(context)->emplace_back(path);
        },
        // Read by screen readers as a window of this program while it is open.
        [](void*, void* accessible, int open) {
            if (open != 0) {
                adopt_native_dialog(accessible);
            } else {
                release_native_dialog(accessible);
            }
        },
        &picked);
    // A negative count means GTK could not start; zero falls through and returns the empty list of
    // a cancel.
    if (count < 0) return std::nullopt;
    return picked;
}

}  // namespace kavri::platform
