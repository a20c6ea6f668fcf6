/*
 * Carries either a value or an error out of a call that can fail. Callers test ok() first, since
 * value() and error() assert that the matching side is present. Both constructors are implicit, so
 * a function can simply return a value or a PlatformError.
 */
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "platform/files/platform_error.h"

namespace tessel {

// A value or the PlatformError that prevented it (std::expected is not in
// our compiler yet).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(PlatformError error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  // Lets a temporary or moved Result give up its value without a copy.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  const PlatformError& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, PlatformError> v_;
};

// A variant cannot hold void, so success is the absence of an error, and returning {} means
// success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(PlatformError error) : e_(std::move(error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const PlatformError& error() const {
    assert(!ok());
    return *e_;
  }

 private:
  std::optional<PlatformError> e_;
};

using Status = Result<void>;

}  // namespace tessel
