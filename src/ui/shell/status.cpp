/*
 * Builds ready-to-show status messages from action outcomes, with error_status taking its wording
 * from status_text.
 */
#include "ui/shell/status.h"

namespace kavri {

std::string status_text(const kavri::Error& error) {
    return error.message();
}

StatusMessage error_status(const kavri::Error& error) {
    return {status_text(error), StatusKind::Error};
}

StatusMessage success_status(std::string_view sentence, const std::optional<std::string>& warning) {
    std::string text(sentence);
    // A present but empty string still adds the prefix.
    if (warning) {
        text += " Warning: ";
        text += *warning;
    }
    return {std::move(text), StatusKind::Success};
}

}  // namespace kavri
