#pragma once

#include <functional>

namespace kavri {

// An action that keeps the frame from finishing until it returns: generating a key, building a
// keystore, a native dialog. While one runs the window cannot answer, so it shows the busy cursor
// for work of the program's own, and input that queues up meanwhile is dropped when the action
// returns instead of being replayed as new intent (a second click on "Generate Key and CSR" would
// otherwise run the action again). The real window installs handlers that do this; tests install
// recording ones; without handlers the scope does nothing.
enum class BlockingKind {
    Work,    // the program computes: busy cursor
    Dialog,  // the user answers a dialog: the normal cursor
};

struct BlockingHandlers {
    std::function<void(BlockingKind kind)> begin;
    std::function<void()> end;
};

void set_blocking_handlers(BlockingHandlers handlers);

// Marks the duration of one blocking action; nested scopes count as the outermost one.
class BlockingAction {
  public:
    explicit BlockingAction(BlockingKind kind);
    ~BlockingAction();
    BlockingAction(const BlockingAction&) = delete;
    BlockingAction& operator=(const BlockingAction&) = delete;
};

}  // namespace kavri
