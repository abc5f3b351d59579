// I/O control requests in flight: the system buffer, completion and the
// cancel rule shared by the device handles and the driver stand-ins.
#include "platform/io_request.h"

#include <algorithm>
#include <new>
#include <utility>

namespace torven::platform::devices {

// The system buffer holds a copy of the input followed by room for the output; the caller's output
// memory is written only on completion and must stay valid until then. Create returns null when
// memory runs out. Completion and cancelling settle their race under one mutex, and the first
// result stands. Cancel does not complete the request: it marks it and calls the cancel routine
// after unlocking, so that the routine can call Complete.
std::shared_ptr<IoRequest> IoRequest::Create(std::uint32_t code, std::span<const std::uint8_t> input,
                                             std::span<std::uint8_t> output, std::shared_ptr<Event> completion) {
  try {
    std::shared_ptr<IoRequest> request(new IoRequest(code, input.size(), output, std::move(completion)));
    // With 8 input and 16 output bytes the buffer has 24: Input is the first 8, Output the last
    // 16.
    request->system_buffer_.resize(input.size() + output.size());
    std::ranges::copy(input, request->system_buffer_.begin());
    return request;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

IoRequest::IoRequest(std::uint32_t code, std::size_t input_length, std::span<std::uint8_t> output,
                     std::shared_ptr<Event> completion)
    : code_(code), input_length_(input_length), output_(output), completion_(std::move(completion)) {}

IoRequest::~IoRequest() = default;

std::span<const std::uint8_t> IoRequest::Input() const {
  return std::span<const std::uint8_t>(system_buffer_).first(input_length_);
}

std::span<std::uint8_t> IoRequest::Output() { return std::span<std::uint8_t>(system_buffer_).subspan(input_length_); }

bool IoRequest::SetCancelRoutine(CancelRoutine routine) {
  std::lock_guard lock(mutex_);
  // On false the routine was not stored and will not be called, so the caller has to deal with the
  // request itself.
  if (cancelled_ || result_) return false;
  cancel_routine_ = std::move(routine);
  return true;
}

bool IoRequest::ClearCancelRoutine() {
  std::lock_guard lock(mutex_);
  cancel_routine_ = nullptr;
  // False means Cancel has already taken the routine, which may still be running; clearing cannot
  // stop it.
  return !routine_taken_by_cancel_;
}

bool IoRequest::IsCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void IoRequest::Complete(NtStatus status, std::size_t information) {
  {
    std::lock_guard lock(mutex_);
    if (result_) return;
    information = std::min(information, output_.size());
    // Copied before result_ is set, so whoever sees a result finds the output in place.
    std::ranges::copy(Output().first(information), output_.begin());
    cancel_routine_ = nullptr;
    result_ = IoResult{status, information};
  }
  completed_.notify_all();
  if (completion_) completion_->Set();
}

void IoRequest::Cancel() {
  CancelRoutine routine;
  {
    std::lock_guard lock(mutex_);
    if (result_ || cancelled_) return;
    cancelled_ = true;
    routine = std::exchange(cancel_routine_, nullptr);
    routine_taken_by_cancel_ = static_cast<bool>(routine);
  }
  if (routine) routine(*this);
}

bool IoRequest::IsComplete() const {
  std::lock_guard lock(mutex_);
  return result_.has_value();
}

std::optional<IoResult> IoRequest::Result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

IoResult IoRequest::Wait() {
  std::unique_lock lock(mutex_);
  completed_.wait(lock, [&] { return result_.has_value(); });
  return *result_;
}

}  // namespace torven::platform::devices
