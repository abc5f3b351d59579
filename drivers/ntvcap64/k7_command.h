// Sensor command transactions on the device's bulk pipes: the packet goes
// out in one write, the reply comes in as the protocol reads it (length
// byte, extra length bytes, data, status byte, each one transfer of exactly
// that size) and is laid out as SensorCommandOutput (status byte first).
// Every transfer has the 3-second time-out. Any failed or short transfer,
// and a length field that no legal reply has, resets the device; nothing is
// read past the buffer the reply goes to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "drivers/ntvcap64/device_context.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap64 {

// A failed transaction: its status and the step code of the part that failed
// (SensorLastError's step codes of IOCTL_SENSOR_COMMAND).
struct TransactionFailure {
  platform::NtStatus status = platform::kStatusUnsuccessful;
  std::uint32_t step = 0;
};

// Gives the buffer for a reply of `data_length` data bytes: exactly
// data_length + 5 bytes (the caller's output, or the drain area).
using ReplyBufferChoice = std::function<std::span<std::uint8_t>(std::uint32_t data_length)>;

// Runs one transaction of `packet`. On success `*output` is the chosen
// buffer, filled as SensorCommandOutput.
std::optional<TransactionFailure> RunK7Transaction(DEVICE_CONTEXT& dc, std::span<const std::uint8_t> packet,
                                                   const ReplyBufferChoice& choose, std::span<std::uint8_t>* output);

// Stops both pipes, resets the port and, when that worked, starts the IN
// pipe and then the OUT pipe again.
void ResetDevice(DEVICE_CONTEXT& dc);

// The driver's own command (the pilot-LED thread): the reply goes into
// `reply` (as SensorCommandOutput), or into the drain area when longer, which
// then ends with STATUS_INSUFFICIENT_RESOURCES. `*status` gets the reply's
// status byte, which is not judged here.
platform::NtStatus K7Command(DEVICE_CONTEXT& dc, std::span<const std::uint8_t> packet,
                             std::array<std::uint8_t, kInternalReplySize>& reply, std::uint8_t* status);

}  // namespace torven::drivers::ntvcap64
