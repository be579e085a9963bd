/*
 * Keeps the installed handlers and a count of open scopes in one shared state, so nested actions
 * notify once.
 */
#include "ui/shell/blocking_action.h"

#include <utility>

namespace kavri {
namespace {

struct BlockingState {
    BlockingHandlers handlers;
    int depth = 0;
};

BlockingState& state() {
    static BlockingState current;
    return current;
}

}  // namespace

void set_blocking_handlers(BlockingHandlers handlers) {
    state().handlers = std::move(handlers);
}

BlockingAction::BlockingAction(BlockingKind kind) {
    BlockingState& current = state();
    // Tests the old depth: a Dialog inside Work finds 1, so its kind is never reported.
    if (current.depth++ == 0 && current.handlers.begin) current.handlers.begin(kind);
}

BlockingAction::~BlockingAction() {
    BlockingState& current = state();
    // Tests the new depth: 2 to 1 is silent, 1 to 0 calls end.
    if (--current.depth == 0 && current.handlers.end) current.handlers.end();
}

}  // namespace kavri
