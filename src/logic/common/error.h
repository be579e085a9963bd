#pragma once

#include <memory>
#include <string>
#include <system_error>

namespace kavri {

// An error is an outer message that names the failed operation, optionally wrapping the error
// that caused it (an OS error, the drained OpenSSL queue, a JSON error or another Error). Only the
// outer message is ever shown to the user; the chain is kept for diagnostics and tests.
class Error {
  public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    Error(std::string message, Error cause)
        : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // The OS error code carried by this error or the first of its causes that has one.
    std::error_code code() const;

    // Wraps this error under a new outer message.
    Error wrap(std::string outer) const& { return Error(std::move(outer), *this); }
    Error wrap(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

    // "outer: cause: cause-of-cause", for logs of tests and developer diagnostics only.
    std::string full_chain() const;

    static Error from_os(std::error_code ec);

  private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
    std::error_code code_;
};

// Drains the whole OpenSSL error queue of this thread into one error (the queue is empty after).
// An empty queue yields the message "no OpenSSL error reported".
Error openssl_error();

// Empties the OpenSSL error queue without looking at it.
void clear_openssl_errors();

}  // namespace kavri
