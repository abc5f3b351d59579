// Errors as values for the platform layer.
//
// Platform calls report Win32 error numbers, because the callers above hand
// exactly those numbers on (registry results 2 / 234 / 259, HRESULT_FROM_WIN32).
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace torven::platform {

using Win32Error = std::uint32_t;

// The Win32 numbers our layer reports; callers and stored data rely on them.
inline constexpr Win32Error kSuccess = 0;
inline constexpr Win32Error kErrorFileNotFound = 2;
inline constexpr Win32Error kErrorPathNotFound = 3;
inline constexpr Win32Error kErrorAccessDenied = 5;
inline constexpr Win32Error kErrorInvalidHandle = 6;
inline constexpr Win32Error kErrorNotEnoughMemory = 8;
inline constexpr Win32Error kErrorInvalidData = 13;
inline constexpr Win32Error kErrorNotSupported = 50;
inline constexpr Win32Error kErrorInvalidParameter = 87;
inline constexpr Win32Error kErrorInsufficientBuffer = 122;
inline constexpr Win32Error kErrorModNotFound = 126;
inline constexpr Win32Error kErrorProcNotFound = 127;
inline constexpr Win32Error kErrorAlreadyExists = 183;
inline constexpr Win32Error kErrorMoreData = 234;
inline constexpr Win32Error kErrorNoMoreItems = 259;
inline constexpr Win32Error kErrorNotOwner = 288;
inline constexpr Win32Error kErrorKeyDeleted = 1018;
inline constexpr Win32Error kErrorBadFormat = 11;
inline constexpr Win32Error kErrorTimeout = 1460;
inline constexpr Win32Error kErrorInternal = 1359;  // ERROR_INTERNAL_ERROR

// A value or a Win32 error number (never kSuccess).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  static Result Error(Win32Error code) { return Result(ErrorTag{}, code); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  Win32Error error() const { return ok() ? kSuccess : std::get<1>(state_); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  struct ErrorTag {};
  Result(ErrorTag, Win32Error code) : state_(std::in_place_index<1>, code) {}
  std::variant<T, Win32Error> state_;
};

// Success or a Win32 error number.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Win32Error code) : code_(code) {}  // NOLINT: implicit by design
  bool ok() const { return code_ == kSuccess; }
  explicit operator bool() const { return ok(); }
  Win32Error error() const { return code_; }

 private:
  Win32Error code_ = kSuccess;
};

}  // namespace torven::platform
