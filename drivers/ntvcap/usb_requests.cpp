/*
 * Fills a USB request block on the stack for each operation, sends it down in a fresh IRP through
 * SubmitUrb and waits for it to end. ConfigureDevice stores the configuration descriptor and
 * interface list in the extension, FindPipe looks up a pipe there, and WritePipe and ReadPipe move
 * data on the pipe their caller passes in; DeconfigureDevice empties both fields again. pipes_lock
 * guards those two fields and is never held while a request is on its way.
 */
#include "drivers/ntvcap/usb_requests.h"

#include <cstring>

#include "drivers/ntvcap/driver_traces.h"

namespace torven::drivers::ntvcap {
namespace {

using platform::NtStatus;

// Sends `urb` down and waits (without limit unless `timeout_ms` says).
NtStatus SubmitUrb(DEVICE_EXTENSION& ext, wdm::Urb& urb, std::uint32_t timeout_ms = platform::kInfinite) {
  // The URB belongs to the caller's stack frame and receives the results, so the IRP that refers
  // to it has to be waited for here.
  std::shared_ptr<wdm::Irp> irp = wdm::Irp::BuildUsbRequest(urb);
  if (!irp) return platform::kStatusInsufficientResources;
  return wdm::CallDriverAndWait(*ext.lower, *irp, timeout_ms);
}

// Reads into a new buffer and hands it over only on success, so a failed read leaves the caller's
// descriptor as it was.
NtStatus ReadConfigurationDescriptor(DEVICE_EXTENSION& ext, std::size_t size, wdm::PoolBuffer* descriptor) {
  wdm::PoolBuffer buffer = wdm::PoolBuffer::Allocate(size, kPoolTag);
  if (!buffer) return platform::kStatusInsufficientResources;
  wdm::Urb urb;
  urb.function = wdm::Urb::Function::kGetConfigurationDescriptor;
  urb.buffer = buffer.Bytes();
  const NtStatus status = SubmitUrb(ext, urb);
  if (!platform::NtSuccess(status)) return status;
  // Nine bytes are the fixed part of a configuration descriptor; with them, the total length at
  // bytes 2 and 3 has surely arrived.
  if (urb.transferred < 9) return platform::kStatusDeviceProtocolError;
  *descriptor = std::move(buffer);
  return platform::kStatusSuccess;
}

}  // namespace

NtStatus ReadDeviceDescriptor(DEVICE_EXTENSION& ext) {
  wdm::Urb urb;
  urb.function = wdm::Urb::Function::kGetDeviceDescriptor;
  urb.buffer = ext.device_descriptor;
  const NtStatus status = SubmitUrb(ext, urb);
  if (!platform::NtSuccess(status)) return status;
  if (urb.transferred != ext.device_descriptor.size()) return platform::kStatusDeviceProtocolError;
  // USB descriptors are little-endian: bytes 34 12 at an offset give 0x1234.
  auto word = [&](std::size_t at) {
    return static_cast<std::uint16_t>(ext.device_descriptor[at] | ext.device_descriptor[at + 1] << 8);
  };
  ext.vendor_id = word(8);
  ext.product_id = word(10);
  ext.bcd_device = word(12);
  return platform::kStatusSuccess;
}

NtStatus ConfigureDevice(DEVICE_EXTENSION& ext) {
  wdm::PoolBuffer descriptor;
  NtStatus status = ReadConfigurationDescriptor(ext, kConfigurationFirstRead, &descriptor);
  if (!platform::NtSuccess(status)) return status;
  // Total length, low byte first: 58 02 is 600, more than the 521 bytes of the first read, so the
  // descriptor is read again with 600.
  const std::size_t total = descriptor.Bytes()[2] | descriptor.Bytes()[3] << 8;
  if (total > descriptor.Bytes().size()) {
    status = ReadConfigurationDescriptor(ext, total, &descriptor);
    if (!platform::NtSuccess(status)) return status;
  }
  wdm::Urb urb;
  urb.function = wdm::Urb::Function::kSelectConfiguration;
  // A descriptor of 200 bytes leaves the rest of the first 521-byte buffer unused, and only its
  // 200 bytes are passed on.
  urb.configuration = descriptor.Bytes().first(std::min(total, descriptor.Bytes().size()));
  urb.maximum_transfer_size = kMaxTransferSize;
  status = SubmitUrb(ext, urb);
  if (!platform::NtSuccess(status)) return status;
  // Both fields change together and only after the selection succeeded, so a filled interface list
  // means a configured device.
  std::lock_guard lock(ext.pipes_lock);
  ext.configuration_descriptor = std::move(descriptor);
  ext.interfaces = std::move(urb.interfaces);
  return platform::kStatusSuccess;
}

void AbortPipes(DEVICE_EXTENSION& ext) {
  // Works on a copy, because each abort waits for the bus driver and the lock must not be held
  // that long.
  std::vector<wdm::UsbInterfaceInformation> interfaces;
  {
    std::lock_guard lock(ext.pipes_lock);
    interfaces = ext.interfaces;
  }
  for (const wdm::UsbInterfaceInformation& selected : interfaces) {
    for (const wdm::UsbPipeInformation& pipe : selected.pipes) {
      wdm::Urb urb;
      urb.function = wdm::Urb::Function::kAbortPipe;
      urb.pipe = pipe.handle;
      // One pipe's failure is traced and the remaining pipes are still aborted.
      if (const NtStatus status = SubmitUrb(ext, urb); !platform::NtSuccess(status)) {
        DbgTrace(kTraceError, "Abort pipe 0x%02X failed - 0x%08X\n", pipe.endpoint_address, status);
      }
    }
  }
}

void DeconfigureDevice(DEVICE_EXTENSION& ext, bool deselect) {
  if (deselect) {
    wdm::Urb urb;
    // A selection without a configuration descriptor puts the device back into its unconfigured
    // state.
    urb.function = wdm::Urb::Function::kSelectConfiguration;
    if (const NtStatus status = SubmitUrb(ext, urb); !platform::NtSuccess(status)) {
      DbgTrace(kTraceError, "Deselect configuration failed - 0x%08X\n", status);
    }
  }
  std::lock_guard lock(ext.pipes_lock);
  ext.interfaces.clear();
  ext.configuration_descriptor = wdm::PoolBuffer();
}

std::optional<wdm::UsbPipeInformation> FindPipe(DEVICE_EXTENSION& ext, std::uint8_t endpoint) {
  std::lock_guard lock(ext.pipes_lock);
  if (ext.interfaces.empty()) return std::nullopt;
  for (const wdm::UsbPipeInformation& pipe : ext.interfaces.front().pipes) {
    // Returned by value, so the caller can use it after the lock is gone.
    if (pipe.endpoint_address == endpoint) return pipe;
  }
  return std::nullopt;
}

bool PipesConfigured(DEVICE_EXTENSION& ext) {
  std::lock_guard lock(ext.pipes_lock);
  return !ext.interfaces.empty();
}

PipeTransfer WritePipe(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& pipe, std::span<const std::uint8_t> out) {
  wdm::Urb urb;
  urb.function = wdm::Urb::Function::kBulkTransfer;
  urb.pipe = pipe.handle;
  urb.out = out;
  urb.short_transfer_ok = true;
  const NtStatus status = SubmitUrb(ext, urb, kTransferTimeoutMs);
  return {status, urb.transferred};
}

PipeTransfer ReadPipe(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& pipe, std::span<std::uint8_t> in) {
  wdm::Urb urb;
  urb.function = wdm::Urb::Function::kBulkTransfer;
  urb.pipe = pipe.handle;
  urb.buffer = in;
  urb.transfer_in = true;
  urb.short_transfer_ok = true;
  const NtStatus status = SubmitUrb(ext, urb, kTransferTimeoutMs);
  return {status, urb.transferred};
}

}  // namespace torven::drivers::ntvcap
