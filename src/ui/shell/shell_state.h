#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "ui/shell/result_actions.h"

namespace kavri {

// What the window keeps for every page, beyond the fields of KavriCsrApp.
struct ShellState {
    // Files dropped on the window, taken in by the next frame.
    std::vector<std::filesystem::path> dropped_files;
    // The confirmation or failure beside a result card's buttons, until the next click.
    std::optional<ResultActionNote> result_action_note;
};

}  // namespace kavri
