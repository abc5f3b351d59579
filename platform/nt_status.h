// NTSTATUS numbers: what drivers and the USB stand-in report for a request,
// as the kernel-mode code of the system reports them (a driver's last-error
// record stores them as they are), and their Win32 form, which a program sees
// when a device request fails.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace torven::platform {

using NtStatus = std::uint32_t;

inline constexpr NtStatus kStatusSuccess = 0x00000000;
inline constexpr NtStatus kStatusPending = 0x00000103;  // the request is under way
inline constexpr NtStatus kStatusUnsuccessful = 0xC0000001;
inline constexpr NtStatus kStatusInvalidParameter = 0xC000000D;
inline constexpr NtStatus kStatusNoSuchDevice = 0xC000000E;
inline constexpr NtStatus kStatusInvalidDeviceRequest = 0xC0000010;
inline constexpr NtStatus kStatusBufferTooSmall = 0xC0000023;
inline constexpr NtStatus kStatusObjectNameNotFound = 0xC0000034;
inline constexpr NtStatus kStatusDeletePending = 0xC0000056;
inline constexpr NtStatus kStatusInsufficientResources = 0xC000009A;
inline constexpr NtStatus kStatusDeviceNotConnected = 0xC000009D;
inline constexpr NtStatus kStatusIoTimeout = 0xC00000B5;
inline constexpr NtStatus kStatusCancelled = 0xC0000120;
inline constexpr NtStatus kStatusInvalidDeviceState = 0xC0000184;
inline constexpr NtStatus kStatusDeviceProtocolError = 0xC0000186;
inline constexpr NtStatus kStatusInvalidBufferSize = 0xC0000206;

inline constexpr bool NtSuccess(NtStatus status) { return (status & 0x80000000u) == 0; }

// The Win32 error a failed device request leaves for its caller.
inline constexpr Win32Error Win32FromNtStatus(NtStatus status) {
  switch (status) {
    case kStatusSuccess: return kSuccess;
    case kStatusPending: return 997;                 // ERROR_IO_PENDING
    case kStatusInvalidParameter: return kErrorInvalidParameter;
    case kStatusInvalidDeviceRequest: return 1;      // ERROR_INVALID_FUNCTION
    case kStatusObjectNameNotFound: return kErrorFileNotFound;
    case kStatusBufferTooSmall: return kErrorInsufficientBuffer;
    case kStatusDeletePending: return kErrorAccessDenied;
    case kStatusInsufficientResources: return 1450;  // ERROR_NO_SYSTEM_RESOURCES
    case kStatusDeviceNotConnected: return 1167;     // ERROR_DEVICE_NOT_CONNECTED
    case kStatusIoTimeout: return 121;               // ERROR_SEM_TIMEOUT
    case kStatusCancelled: return 995;               // ERROR_OPERATION_ABORTED
    case kStatusDeviceProtocolError: return 1117;    // ERROR_IO_DEVICE
    case kStatusInvalidBufferSize: return 1784;      // ERROR_INVALID_USER_BUFFER
    default: return 31;                              // ERROR_GEN_FAILURE
  }
}

}  // namespace torven::platform
