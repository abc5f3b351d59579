// An I/O control request in flight between a device handle and a driver:
// buffered I/O as both sides see it (an IRP with its system buffer, and the
// OVERLAPPED a program waits on).
//
// The issuer makes a request with its control code, its input and the place
// where it wants the output. The driver reads the input and writes the output
// in the request's own system buffer, and completes the request exactly once
// with a status and the number of output bytes it filled ("information"), at
// once or later. Completion copies those bytes to the issuer's output, makes
// the result visible and wakes whoever waits, then sets the issuer's event
// (when it gave one): a thread that saw the event set finds the result.
//
// Cancellation follows the kernel's rule. A driver that keeps a request
// pending sets a cancel routine; SetCancelRoutine fails when the request was
// cancelled already (the driver then completes it itself, with
// STATUS_CANCELLED). The issuer's Cancel marks the request cancelled and,
// when a routine is set, takes it and runs it once, on the cancelling thread
// with no lock held; the routine completes the request. A driver about to
// complete a pending request takes its routine back first (ClearCancelRoutine);
// when that fails, a cancel has taken the routine and will complete it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/event.h"
#include "platform/export.h"
#include "platform/nt_status.h"

namespace torven::platform::devices {

// Outcome of an I/O control request: its status and the number of output
// bytes it filled (the request's "information").
struct [[nodiscard]] IoResult {
  NtStatus status = kStatusSuccess;
  std::size_t information = 0;
};

class TORVEN_PLATFORM_API IoRequest final {
 public:
  using CancelRoutine = std::function<void(IoRequest&)>;

  // `output` must stay valid until the request completes; `completion` (may
  // be null) is set when it does. Null when memory for the system buffer is
  // short.
  static std::shared_ptr<IoRequest> Create(std::uint32_t code, std::span<const std::uint8_t> input,
                                           std::span<std::uint8_t> output,
                                           std::shared_ptr<Event> completion = nullptr);

  ~IoRequest();
  IoRequest(const IoRequest&) = delete;
  IoRequest& operator=(const IoRequest&) = delete;

  // ---- the driver's side
  std::uint32_t Code() const { return code_; }
  std::size_t InputLength() const { return input_length_; }
  std::size_t OutputLength() const { return output_.size(); }
  // The input bytes as the issuer gave them.
  std::span<const std::uint8_t> Input() const;
  // The output area of the system buffer (OutputLength bytes, zeroed at first).
  std::span<std::uint8_t> Output();

  // False when the request was cancelled already (the routine is not kept).
  [[nodiscard]] bool SetCancelRoutine(CancelRoutine routine);
  // True when the routine was taken back (or none was set) before any cancel
  // took it: the caller may complete the request.
  [[nodiscard]] bool ClearCancelRoutine();
  bool IsCancelled() const;

  // Ends the request (the first completion counts; a later one is a
  // programming error and ignored). `information` above the output length
  // is cut to it.
  void Complete(NtStatus status, std::size_t information);

  // ---- the issuer's side
  // Asks for the request to end early (CancelIoEx of this request).
  void Cancel();
  bool IsComplete() const;
  // The result once complete; nothing while under way.
  std::optional<IoResult> Result() const;
  // Waits without time-out for the completion.
  IoResult Wait();

 private:
  IoRequest(std::uint32_t code, std::size_t input_length, std::span<std::uint8_t> output,
            std::shared_ptr<Event> completion);

  const std::uint32_t code_;
  const std::size_t input_length_;
  const std::span<std::uint8_t> output_;  // the issuer's
  const std::shared_ptr<Event> completion_;
  std::vector<std::uint8_t> system_buffer_;  // input, then room for the output

  mutable std::mutex mutex_;
  std::condition_variable completed_;
  CancelRoutine cancel_routine_;
  bool cancelled_ = false;
  bool routine_taken_by_cancel_ = false;
  std::optional<IoResult> result_;
};

// What a program keeps for one overlapped request (an OVERLAPPED): the event
// the completion sets, and the request while it is under way.
struct Overlapped {
  std::shared_ptr<Event> event;
  std::shared_ptr<IoRequest> request;
};

}  // namespace torven::platform::devices
