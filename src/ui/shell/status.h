#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logic/common/error.h"

namespace kavri {

enum class StatusKind : std::uint8_t { Neutral, Success, Error };

// The outcome line of one page. Always replaced whole; an empty text means no status.
struct StatusMessage {
    std::string text;
    StatusKind kind = StatusKind::Neutral;

    bool operator==(const StatusMessage&) const = default;
};

// The text the user sees for an error: its outer message alone, never a cause.
std::string status_text(const kavri::Error& error);

// A failed action's status.
StatusMessage error_status(const kavri::Error& error);

// A successful action's status: the sentence, then " Warning: " and the warning when there is one.
StatusMessage success_status(std::string_view sentence, const std::optional<std::string>& warning);

}  // namespace kavri
