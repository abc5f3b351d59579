/*
 * Answers the sensor driver's device-control requests in three ways. Pipe reads and writes are
 * checked, queued and later run by StartIo; event waits are parked in a list until
 * CompleteWaitRequests or a cancel ends them; the rest are answered at once. DispatchDeviceControl
 * counts a request before looking at it, and whoever finishes it takes the count back, except that
 * a parked wait gives its count up once it is listed. StartIo does not repeat the length checks,
 * so they must be made before queuing.
 */
#include "drivers/ntvcap/io_control.h"

#include <cstring>

#include "drivers/ntvcap/driver_traces.h"
#include "drivers/ntvcap/irp_handling.h"
#include "drivers/ntvcap/usb_requests.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;

constexpr std::size_t kPipeHeader = sizeof(sensor::SensorPipeRequest);
constexpr std::size_t kMinimumWrite = 12;

sensor::SensorPipeRequest PipeHeader(const wdm::Irp& irp) {
  // Copied out rather than cast, so the buffer needs no particular alignment; the caller must
  // first know that a whole header is there.
  sensor::SensorPipeRequest header{};
  std::memcpy(&header, irp.InputBuffer().data(), sizeof header);
  return header;
}

bool Removed(DEVICE_EXTENSION& ext) {
  std::lock_guard lock(ext.state_lock);
  return ext.pnp_state == PnpState::kSurpriseRemoved || ext.pnp_state == PnpState::kRemoved;
}

// A pipe request queued for StartIo: pending, counted until it completes.
NtStatus QueuePipeRequest(wdm::DeviceObject& device, wdm::Irp& irp) {
  // Marked before queuing, because StartIo may complete the request before IoStartPacket returns.
  irp.MarkPending();
  wdm::IoStartPacket(device, irp, [](wdm::DeviceObject& queued_at, wdm::Irp& cancelled) {
    // The cancelled request leaves the device queue first, and the cancel spin lock is released
    // before completion. The decrement at the end matches the increment in DispatchDeviceControl,
    // since StartIo will not make it for this request.
    static_cast<void>(wdm::KeRemoveEntryDeviceQueue(queued_at, cancelled));
    wdm::IoReleaseCancelSpinLock();
    CompleteRequest(cancelled, platform::kStatusCancelled);
    IoDecrement(Extension(queued_at));
  });
  return platform::kStatusPending;
}

NtStatus WritePipeRequest(wdm::DeviceObject& device, wdm::Irp& irp) {
  // The size test comes first, so the header is read only from an input of 12 bytes or more. The
  // length is compared with what follows the header instead of being added to it, so a huge value
  // cannot overflow a sum.
  if (irp.InputBufferLength() < kMinimumWrite || PipeHeader(irp).length > irp.InputBufferLength() - kPipeHeader) {
    return platform::kStatusInvalidParameter;
  }
  return QueuePipeRequest(device, irp);
}

NtStatus ReadPipeRequest(wdm::DeviceObject& device, wdm::Irp& irp) {
  // The input is the header alone; its length bounds the part of the output buffer that StartIo
  // later fills.
  if (irp.InputBufferLength() != kPipeHeader || PipeHeader(irp).length > irp.OutputBufferLength()) {
    return platform::kStatusInvalidParameter;
  }
  return QueuePipeRequest(device, irp);
}

// Lists the request until the device goes or it is cancelled. Listed
// requests are not counted: removal waits for the counted ones before it
// completes these.
NtStatus WaitEventRequest(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  std::unique_ptr<WaitEntry> entry = wdm::PoolNew<WaitEntry>();
  if (!entry) return platform::kStatusInsufficientResources;
  entry->irp = irp.Shared();
  irp.MarkPending();
  bool listed = false;
  {
    // The lock covers both setting the routine and listing the entry: a cancel that comes in
    // between waits for the lock and then finds the entry to erase.
    std::lock_guard lock(ext.wait_lock);
    listed = irp.SetCancelRoutine([&ext](wdm::DeviceObject&, wdm::Irp& cancelled) {
      {
        std::lock_guard list_lock(ext.wait_lock);
        std::erase_if(ext.waits, [&](const std::unique_ptr<WaitEntry>& e) { return e->irp.get() == &cancelled; });
      }
      wdm::IoReleaseCancelSpinLock();
      CompleteRequest(cancelled, platform::kStatusCancelled);
    });
    if (listed) ext.waits.push_back(std::move(entry));
  }
  return listed ? platform::kStatusPending : platform::kStatusCancelled;  // cancelled before it was listed
}

template <class T>
NtStatus Answer(wdm::Irp& irp, const T& value, std::size_t minimum_output, std::size_t* information) {
  if (irp.OutputBufferLength() < minimum_output) return platform::kStatusInvalidParameter;
  std::memcpy(irp.OutputBuffer().data(), &value, sizeof value);
  *information = sizeof value;
  return platform::kStatusSuccess;
}

bool BufferLess(const wdm::Irp& irp) { return irp.InputBufferLength() == 0 && irp.OutputBufferLength() == 0; }

// The codes that move or answer data: without any buffer they get
// STATUS_BUFFER_TOO_SMALL.
bool NeedsBuffer(std::uint32_t code) {
  switch (code) {
    case sensor::IOCTL_SENSOR_WRITE_PIPE:
    case sensor::IOCTL_SENSOR_READ_PIPE:
    case sensor::IOCTL_SENSOR_GET_DEVICE_IDS:
    case sensor::IOCTL_SENSOR_GET_DRV_VERSION:
    case sensor::IOCTL_SENSOR_GET_DRV_INFO:
      return true;
    default:
      return false;
  }
}

// The codes answered at once: their status and information.
NtStatus AnswerAtOnce(DEVICE_EXTENSION& ext, wdm::Irp& irp, std::size_t* information) {
  const std::uint32_t code = irp.IoControlCode();
  switch (code) {
    case sensor::IOCTL_SENSOR_GET_DEVICE_IDS:
      return Answer(irp, sensor::SensorDeviceIds{ext.vendor_id, ext.product_id, ext.bcd_device},
                    sizeof(sensor::SensorDeviceIds), information);
    case sensor::IOCTL_SENSOR_GET_DRV_VERSION:
      return Answer(irp, sensor::kNtvCapDriverVersion, sizeof(std::uint32_t), information);
    case sensor::IOCTL_SENSOR_GET_DRV_INFO: {
      const std::array<std::uint32_t, 2> info{0, ext.driver->device_count.load()};
      return Answer(irp, info, sizeof info, information);
    }
    default:
      if (code >= sensor::kSensorReservedFirst && code <= sensor::kSensorReservedLast) {
        DbgTrace(kTraceWarning, "IoControlCode(= 0x%08X) is reserved\n", code);
      }
      return platform::kStatusInvalidParameter;
  }
}

}  // namespace

NtStatus DispatchDeviceControl(wdm::DeviceObject& device, wdm::Irp& irp) {
  TraceScope trace("NtvCapDispatchDevCtrl");
  DEVICE_EXTENSION& ext = Extension(device);
  // Counted before the state check, so a removal that waits for the count to drain also waits for
  // a request that has just passed the check.
  IoIncrement(ext);
  const std::uint32_t code = irp.IoControlCode();
  NtStatus status = platform::kStatusInvalidParameter;
  std::size_t information = 0;
  if (Removed(ext)) {
    status = platform::kStatusInvalidParameter;
  } else if (BufferLess(irp) && NeedsBuffer(code)) {
    status = platform::kStatusBufferTooSmall;
  } else if (code == sensor::IOCTL_SENSOR_WRITE_PIPE || code == sensor::IOCTL_SENSOR_READ_PIPE) {
    status = code == sensor::IOCTL_SENSOR_WRITE_PIPE ? WritePipeRequest(device, irp) : ReadPipeRequest(device, irp);
    if (status == platform::kStatusPending) return status;  // counted until StartIo or its cancel completes it
  } else if (code == sensor::IOCTL_SENSOR_WAIT_EVENT) {
    status = WaitEventRequest(ext, irp);
    if (status == platform::kStatusPending) {
      IoDecrement(ext);
      return status;
    }
  } else {
    status = AnswerAtOnce(ext, irp, &information);
  }
  // Completion comes before the decrement, so the request is finished by the time the count lets a
  // removal go on.
  CompleteRequest(irp, status, information);
  IoDecrement(ext);
  return status;
}

void StartIo(wdm::DeviceObject& device, wdm::Irp& irp) {
  DEVICE_EXTENSION& ext = Extension(device);
  const sensor::SensorPipeRequest header = PipeHeader(irp);
  const std::optional<wdm::UsbPipeInformation> pipe = FindPipe(ext, header.endpoint);
  NtStatus status = platform::kStatusInvalidParameter;
  std::size_t information = 0;
  if (pipe) {
    if (irp.IoControlCode() == sensor::IOCTL_SENSOR_WRITE_PIPE) {
      status = WritePipe(ext, *pipe, irp.InputBuffer().subspan(kPipeHeader, header.length)).status;
    } else {
      const PipeTransfer read = ReadPipe(ext, *pipe, irp.OutputBuffer().first(header.length));
      status = read.status;
      // Only a read reports a byte count; a write completes with information 0 even when it
      // succeeds.
      information = read.transferred;
    }
    if (!platform::NtSuccess(status)) {
      DbgTrace(kTraceError, "Pipe 0x%02X transfer failed - 0x%08X\n", header.endpoint, status);
    }
  }
  CompleteRequest(irp, status, information);
  IoDecrement(ext);
  // Hands the next queued request to StartIo; without this call the device would stay busy and
  // later pipe requests would wait in the queue.
  wdm::IoStartNextPacket(device);
}

void CompleteWaitRequests(DEVICE_EXTENSION& ext) {
  std::vector<std::unique_ptr<WaitEntry>> waiting;
  {
    std::lock_guard lock(ext.wait_lock);
    // Taking the whole list under the lock lets the completions run without it. A cancel at the
    // same moment finds nothing to erase, and the entries held here keep their requests alive
    // until the loop is done.
    waiting.swap(ext.waits);
  }
  for (const std::unique_ptr<WaitEntry>& entry : waiting) {
    // A request whose routine a cancel took is ended by that cancel.
    if (entry->irp->ClearCancelRoutine()) CompleteRequest(*entry->irp, platform::kStatusSuccess);
  }
}

}  // namespace torven::drivers::ntvcap
