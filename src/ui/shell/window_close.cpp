/*
 * Routes close requests to one shared, replaceable handler, called synchronously.
 */
#include "ui/shell/window_close.h"

#include <utility>

namespace kavri {
namespace {

std::function<void()>& close_handler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void set_close_request_handler(std::function<void()> handler) {
    close_handler() = std::move(handler);
}

void request_main_window_close() {
    // Calling an empty std::function would throw, so without a handler the request does nothing.
    if (close_handler()) close_handler()();
}

}  // namespace kavri
