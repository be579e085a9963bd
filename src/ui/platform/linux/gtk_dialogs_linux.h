#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "logic/common/result.h"
#include "ui/platform/linux/gtk_module/gtk_dialogs_abi.h"

namespace kavri::platform {

// The file name of the dialog module, built and installed with the program.
inline constexpr const char* kGtkDialogsModule = "kavri-gtk-dialogs.so";

// Where the program at `program` looks for its dialog module, in order: the installed layout
// (<prefix>/bin/program and <prefix>/lib/kavri-csr-assistant/), then beside the program (its build
// folder). Never a path from the environment.
std::vector<std::filesystem::path> gtk_dialogs_candidates(const std::filesystem::path& program);

// Loads the first candidate that exists and checks that it speaks this program's version of the
// boundary. The module stays loaded for the rest of the run.
Result<const KavriGtkDialogs*> load_gtk_dialogs(
    const std::vector<std::filesystem::path>& candidates);

// Runs one dialog through this program's module, loading it on first use. Nothing when the
// module cannot be loaded (said once on stderr) or GTK cannot start: a failed dialog, which
// changes nothing. An empty list is a cancel.
std::optional<std::vector<std::filesystem::path>> run_gtk_dialog(
    KavriDialogKind kind, const std::filesystem::path& start);

}  // namespace kavri::platform
