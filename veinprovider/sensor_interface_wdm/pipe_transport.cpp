/*
 * Turns transfers into overlapped driver requests that have ended by the time a call returns. A
 * pipe read or write builds its header, takes the process-wide I/O flag and goes through Run,
 * which keeps a failure's system error in the record. SensorTransfer holds the record's transfer
 * mutex around those calls, so it takes the mutex first and the flag once per request. The device
 * id query and SensorDeviceIoControl use Run without the flag.
 */
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/nt_status.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kIoRetryMs = 500;
constexpr std::size_t kWriteRequestSpare = 12;  // header and 4 spare bytes
constexpr std::size_t kWriteInputSpare = 11;    // sent: header, data and 3 of the spare bytes

class IoFlag {
 public:
  IoFlag() {
    if (auto event = platform::Event::Create(platform::EventReset::kAuto, false)) released_ = std::move(*event);
  }

  void Take() {
    // The exchange returns the old value, so false means this caller now owns the flag. The event
    // is only a hint: a wake-up or a time-out leads back to the exchange, which alone decides.
    while (taken_.exchange(true)) {
      if (released_) {
        static_cast<void>(released_->Wait(kIoRetryMs));
      } else {
        platform::clock::Sleep(kIoRetryMs);
      }
    }
  }

  void Release() {
    // Cleared before the event is set: in the other order a waiter could use up the wake-up, find
    // the flag still taken and wait again for up to 500 ms.
    taken_ = false;
    if (released_) released_->Set();
  }

 private:
  std::atomic<bool> taken_{false};
  std::unique_ptr<platform::Event> released_;  // set at each release; null when it could not be made
};

IoFlag& ProcessIoFlag() {
  static IoFlag flag;
  return flag;
}

// Holds the I/O flag for one pipe request.
class IoFlagHold {
 public:
  IoFlagHold() { SensorIoLock(); }
  ~IoFlagHold() { SensorIoUnlock(); }
  IoFlagHold(const IoFlagHold&) = delete;
  IoFlagHold& operator=(const IoFlagHold&) = delete;
};

sensor::SensorPipeRequest PipeHeader(std::uint8_t endpoint, std::size_t length) {
  return {endpoint, {0, 0, 0}, static_cast<std::uint32_t>(length)};
}

// Issues a request on `overlapped` and waits for its end.
platform::devices::IoResult Run(SensorDevice& record, std::uint32_t code, std::span<const std::uint8_t> input,
                                std::span<std::uint8_t> output, platform::devices::Overlapped& overlapped) {
  const platform::devices::IoResult started = record.device->IoControl(code, input, output, overlapped);
  // A pending request still uses the caller's buffers and `overlapped`, so it must end before this
  // returns.
  const platform::devices::IoResult result =
      started.status == platform::kStatusPending ? record.device->OverlappedResult(overlapped, true) : started;
  if (!platform::NtSuccess(result.status)) record.last_system_error = platform::Win32FromNtStatus(result.status);
  return result;
}

}  // namespace

// The flag knows no owner: a thread that holds it and calls this again, or starts a pipe request,
// waits for its own release.
void SensorIoLock() { ProcessIoFlag().Take(); }
void SensorIoUnlock() { ProcessIoFlag().Release(); }

int SensorWritePipe(SensorDevice& record, std::span<const std::uint8_t> data) {
  platform::SecureBytes request;
  try {
    request.resize(data.size() + kWriteRequestSpare);
  } catch (const std::bad_alloc&) {
    return kSensorResultNoMemory;
  }
  const sensor::SensorPipeRequest header = PipeHeader(sensor::kSensorBulkOutEndpoint, data.size());
  std::memcpy(request.data(), &header, sizeof header);
  std::ranges::copy(data, request.begin() + sizeof header);

  IoFlagHold hold;
  auto event = platform::Event::Create(platform::EventReset::kAuto, false);
  if (!event) return kSensorResultNoEvent;
  platform::devices::Overlapped overlapped{std::move(*event), nullptr};
  // For 10 bytes of data the buffer has 22 bytes and 21 are sent: 8 of header, 10 of data and 3
  // spare.
  const auto result = Run(record, sensor::IOCTL_SENSOR_WRITE_PIPE,
                          std::span(request).first(data.size() + kWriteInputSpare), {}, overlapped);
  return platform::NtSuccess(result.status) ? kSensorResultOk : kSensorResultRequestFailed;
}

int SensorReadPipe(SensorDevice& record, std::span<std::uint8_t> piece) {
  const sensor::SensorPipeRequest header = PipeHeader(sensor::kSensorBulkInEndpoint, piece.size());
  std::array<std::uint8_t, sizeof header> input{};
  std::memcpy(input.data(), &header, sizeof header);
  IoFlagHold hold;
  const auto result = Run(record, sensor::IOCTL_SENSOR_READ_PIPE, input, piece, record.request);
  if (!platform::NtSuccess(result.status)) return kSensorResultRequestFailed;
  // A request can succeed with fewer bytes than wanted; that gets its own result and leaves
  // last_system_error as it was.
  return result.information == piece.size() ? kSensorResultOk : kSensorResultShortRead;
}

int SensorTransfer(SensorDevice& record, std::span<std::uint8_t> bytes) {
  std::lock_guard lock(record.transfer_mutex);
  // 80,000 bytes are read as 36,352, 36,352 and 7,296; an empty buffer sends no request and
  // succeeds. After a failure the pieces already read stay in the buffer.
  for (std::size_t at = 0; at < bytes.size(); at += sensor::kFrameSize) {
    const std::size_t piece = std::min(sensor::kFrameSize, bytes.size() - at);
    if (const int read = SensorReadPipe(record, bytes.subspan(at, piece)); read != kSensorResultOk) return read;
  }
  return kSensorResultOk;
}

int SensorTransfer(SensorDevice& record, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(record.transfer_mutex);
  return SensorWritePipe(record, bytes);
}

int SensorGetDeviceIds(SensorDevice& record) {
  sensor::SensorDeviceIds ids{};
  std::array<std::uint8_t, sizeof ids> output{};
  const auto result = Run(record, sensor::IOCTL_SENSOR_GET_DEVICE_IDS, {}, output, record.request);
  if (!platform::NtSuccess(result.status)) return static_cast<int>(platform::Win32FromNtStatus(result.status));
  // The record's ids change only after a reply of the exact size; otherwise the earlier ones stay.
  if (result.information != sizeof ids) return static_cast<int>(platform::kErrorInvalidData);
  std::memcpy(&ids, output.data(), sizeof ids);
  record.vendor_id = ids.idVendor;
  record.product_id = ids.idProduct;
  record.bcd_device = ids.bcdDevice;
  return kSensorResultOk;
}

}  // namespace torven::veinprovider

namespace torven::veinprovider {

int SensorDeviceIoControl(SensorDevice* device, std::uint32_t code, const void* input, std::uint32_t input_size,
                          void* output, std::uint32_t output_size, std::uint32_t* returned) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  // Zeroed ahead of the argument check, so each later failure leaves a count of 0; an unusable
  // device, refused above, leaves it untouched.
  if (returned != nullptr) *returned = 0;
  if ((input == nullptr && input_size != 0) || (output == nullptr && output_size != 0)) {
    return kSensorResultBadArgument;
  }
  auto event = platform::Event::Create(platform::EventReset::kAuto, false);
  if (!event) return kSensorResultNoEvent;
  // Each call has its own event and does not share the record's `request`, which pipe reads use.
  platform::devices::Overlapped overlapped{std::move(*event), nullptr};
  const auto result =
      Run(*record, code, std::span(static_cast<const std::uint8_t*>(input), input_size),
          std::span(static_cast<std::uint8_t*>(output), output_size), overlapped);
  if (!platform::NtSuccess(result.status)) return kSensorResultRequestFailed;
  if (returned != nullptr) *returned = static_cast<std::uint32_t>(result.information);
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
