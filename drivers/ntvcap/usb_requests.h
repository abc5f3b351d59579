// NtvCap's internal USB requests to the bus driver below it: descriptors,
// selecting and deselecting the configuration, aborting the pipes, and bulk
// transfers on a pipe, each in an IRP of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/ntvcap/device_extension.h"
#include "platform/nt_status.h"

namespace torven::drivers::ntvcap {

struct PipeTransfer {
  platform::NtStatus status = platform::kStatusSuccess;
  std::size_t transferred = 0;
};

// The 18-byte device descriptor into the extension (with its ids).
platform::NtStatus ReadDeviceDescriptor(DEVICE_EXTENSION& ext);
// Reads the configuration descriptor (521 bytes, again with its total length
// when longer) and selects it with all its interfaces, each pipe with the
// maximum transfer size; keeps the pipe lists.
platform::NtStatus ConfigureDevice(DEVICE_EXTENSION& ext);
// Aborts the transfers on every pipe.
void AbortPipes(DEVICE_EXTENSION& ext);
// Deselects the configuration and frees the configuration data.
void DeconfigureDevice(DEVICE_EXTENSION& ext, bool deselect);

// The pipe of the first interface with this endpoint address.
std::optional<wdm::UsbPipeInformation> FindPipe(DEVICE_EXTENSION& ext, std::uint8_t endpoint);
// True once the pipe lists exist.
bool PipesConfigured(DEVICE_EXTENSION& ext);

// One bulk transfer (short transfers allowed), waited for at most
// kTransferTimeoutMs and cancelled then: OUT sends `out`, IN reads into `in`.
PipeTransfer WritePipe(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& pipe, std::span<const std::uint8_t> out);
PipeTransfer ReadPipe(DEVICE_EXTENSION& ext, const wdm::UsbPipeInformation& pipe, std::span<std::uint8_t> in);

}  // namespace torven::drivers::ntvcap
