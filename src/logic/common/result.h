/*
 * Carries either a value or an Error out of a function. fail() builds a Failure, which converts
 * implicitly to a Result of any type, so one return statement fits every value type. Callers test
 * the result before they read the value or the error.
 */
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "logic/common/error.h"

namespace kavri {

// A value or an Error. std::expected would do, but clang 14 (used for the fuzzers) cannot compile
// libstdc++'s <expected>, so the project carries this small equivalent.
struct Failure {
    Error error;
};
inline Failure fail(Error error) {
    return Failure{std::move(error)};
}
inline Failure fail(std::string message) {
    return Failure{Error(std::move(message))};
}

template <class T>
class [[nodiscard]] Result {
  public:
    // The alternative is chosen by index, not by type, so index 0 means success even when T is
    // itself constructible from an Error.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // std::get throws std::bad_variant_access when the Result holds an Error.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

  private:
    std::variant<T, Error> state_;
};

// There is no value to store, so a default-constructed Result is the success case and `return {};`
// reports it.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.error)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const& {
        assert(failed_);
        return error_;
    }
    Error&& error() && { return std::move(error_); }

  private:
    Error error_{std::string()};
    bool failed_ = false;
};

}  // namespace kavri
