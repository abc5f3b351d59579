// The contract between the K-7 sensor drivers (NtvCap64, NtvCap) and the
// service provider's sensor libraries: device interface classes and paths,
// I/O control codes with their buffers, and the protocol the sensor module
// speaks on its two bulk pipes (command packets, replies, status byte,
// commands, the image frame). Byte layouts are little-endian unless a
// comment says otherwise; numbers inside command payloads are big-endian.
// The structures are pinned to their sizes below (x86-64).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/guid.h"

namespace torven::sensor {

// ---------------------------------------------------------------------------
// Device interface classes (one per driver; a library lists only its own)

// Registered by NtvCap64 when the device is added.
inline constexpr platform::Guid GUID_DEVINTERFACE_SENSOR_KMDF{
    0x9B9E25DF, 0x9587, 0x4E21, {0xA8, 0x45, 0xB4, 0x2C, 0x54, 0xF1, 0x05, 0x52}};
// Registered by NtvCap when the device starts, for bcdDevice 0x0000..0x000F
// only (the biometric device setup class GUID, used as an interface class).
inline constexpr platform::Guid GUID_DEVINTERFACE_SENSOR_WDM{
    0x53D29EF7, 0x377C, 0x4D14, {0x86, 0x4B, 0xEB, 0x3A, 0x85, 0x76, 0x93, 0x59}};
inline constexpr std::uint16_t kWdmLastBcdDevice = 0x000F;

// Interface paths: "\\?\usb#" (8 characters), the hardware id text
// "vid_xxxx&pid_yyyy" (17 characters), '#', the device instance id (for this
// sensor 8 hex digits), '#', the class GUID.
inline constexpr std::size_t kInterfacePathPrefixLength = 8;
inline constexpr std::size_t kHardwareIdLength = 17;

// ---------------------------------------------------------------------------
// USB endpoints (one configuration, one interface)

inline constexpr std::uint8_t kSensorBulkOutEndpoint = 0x01;  // command packets
inline constexpr std::uint8_t kSensorBulkInEndpoint = 0x82;   // replies

// ---------------------------------------------------------------------------
// I/O control codes: METHOD_BUFFERED, FILE_WRITE_ACCESS, FILE_DEVICE_UNKNOWN

// CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_WRITE_ACCESS).
constexpr std::uint32_t SensorControlCode(std::uint32_t function) {
  constexpr std::uint32_t kFileDeviceUnknown = 0x22;
  constexpr std::uint32_t kFileWriteAccess = 2;
  constexpr std::uint32_t kMethodBuffered = 0;
  return kFileDeviceUnknown << 16 | kFileWriteAccess << 14 | function << 2 | kMethodBuffered;
}

inline constexpr std::uint32_t IOCTL_SENSOR_WRITE_PIPE = 0x228000;       // function 0
inline constexpr std::uint32_t IOCTL_SENSOR_READ_PIPE = 0x228004;        // function 1
inline constexpr std::uint32_t IOCTL_SENSOR_GET_LAST_ERROR = 0x22800C;   // function 3 (NtvCap64)
inline constexpr std::uint32_t IOCTL_SENSOR_WAIT_EVENT = 0x22800C;       // function 3 (NtvCap)
inline constexpr std::uint32_t IOCTL_SENSOR_GET_DEVICE_IDS = 0x228010;   // function 4
inline constexpr std::uint32_t IOCTL_SENSOR_COMMAND = 0x228014;          // function 5 (NtvCap64)
inline constexpr std::uint32_t IOCTL_SENSOR_GET_DRV_VERSION = 0x22801C;  // function 7
inline constexpr std::uint32_t IOCTL_SENSOR_GET_DRV_INFO = 0x228020;     // function 8 (NtvCap)
// Functions 9 to 13: reserved; NtvCap completes them with success.
inline constexpr std::uint32_t kSensorReservedFirst = 0x228024;
inline constexpr std::uint32_t kSensorReservedLast = 0x228034;

inline constexpr std::uint32_t kNtvCap64DriverVersion = 0x10110100;
inline constexpr std::uint32_t kNtvCapDriverVersion = 0x06092601;

// ---------------------------------------------------------------------------
// Control-code buffers

// Output of IOCTL_SENSOR_GET_DEVICE_IDS, as the USB device descriptor holds them.
struct SensorDeviceIds {
  std::uint16_t idVendor;
  std::uint16_t idProduct;
  std::uint16_t bcdDevice;
};
static_assert(sizeof(SensorDeviceIds) == 6);

// Output of IOCTL_SENSOR_GET_LAST_ERROR (NtvCap64).
struct SensorLastError {
  std::uint32_t status;  // NTSTATUS of the last failing step, 0 after a success
  std::uint32_t step;    // the driver's step code of the last request (below)
  std::uint8_t reserved[40];
};
static_assert(sizeof(SensorLastError) == 48);

// Step codes of SensorLastError: high byte the request, the rest the step.
inline constexpr std::uint32_t kStepUnknownControlCode = 0x01000001;
inline constexpr std::uint32_t kStepVersionNoOutput = 0x03000001;
inline constexpr std::uint32_t kStepVersionDone = 0x03000002;
inline constexpr std::uint32_t kStepDeviceIdsNoOutput = 0x04000001;
inline constexpr std::uint32_t kStepDeviceIdsDone = 0x04000002;
inline constexpr std::uint32_t kStepReadZeroLength = 0x05000001;
inline constexpr std::uint32_t kStepReadTransferFailed = 0x05000003;
inline constexpr std::uint32_t kStepReadNoOutput = 0x05000004;
inline constexpr std::uint32_t kStepReadDone = 0x05000005;
inline constexpr std::uint32_t kStepWriteNoInput = 0x06000001;
inline constexpr std::uint32_t kStepWriteTransferFailed = 0x06000002;
inline constexpr std::uint32_t kStepWriteShort = 0x06000003;
inline constexpr std::uint32_t kStepWriteDone = 0x06000004;
inline constexpr std::uint32_t kStepCommandInputUnder2 = 0x07000001;
inline constexpr std::uint32_t kStepCommandInputShort = 0x07000004;
inline constexpr std::uint32_t kStepCommandWriteFailed = 0x07000005;
inline constexpr std::uint32_t kStepCommandWriteShort = 0x07000006;
inline constexpr std::uint32_t kStepCommandLengthByteFailed = 0x07000007;
inline constexpr std::uint32_t kStepCommandLengthBytesFailed = 0x07000008;
inline constexpr std::uint32_t kStepCommandDataFailed = 0x07000009;
inline constexpr std::uint32_t kStepCommandStatusFailed = 0x0700000A;
inline constexpr std::uint32_t kStepCommandOutputTooSmall = 0x0700000B;
inline constexpr std::uint32_t kStepCommandDone = 0x0700000C;

// Header of a WDM pipe request (NtvCap): the write request is followed by
// the data; the read request asks for `length` bytes.
struct SensorPipeRequest {
  std::uint8_t endpoint;  // 0x01 write, 0x82 read
  std::uint8_t reserved[3];
  std::uint32_t length;
};
static_assert(sizeof(SensorPipeRequest) == 8);

// SensorCommandOutput (output of IOCTL_SENSOR_COMMAND): byte 0 the reply's
// status byte, bytes 1..4 its data length d (u32), bytes 5.. the data. The
// buffer must hold d + 5 bytes.
inline constexpr std::size_t kSensorCommandOutputHeader = 5;

// ---------------------------------------------------------------------------
// Command packets and replies

// SensorCommandPacket: byte 0 command code, byte 1 payload length p, then p
// payload bytes.
inline constexpr std::size_t kSensorPacketHeader = 2;
inline constexpr std::size_t kSensorMaxPayload = 255;

// Status byte of a reply.
inline constexpr std::uint8_t kSensorStatusSuccess = 0;
inline constexpr std::uint8_t kSensorStatusAuthenticate = 1;  // the sensor wants a new authentication
inline constexpr std::uint8_t kSensorStatusRetry = 2;         // a capture condition the caller may retry

// Command codes.
inline constexpr std::uint8_t RESET = 0x00;
inline constexpr std::uint8_t GET_INFO = 0x01;
inline constexpr std::uint8_t CONTROL_BUZZER = 0x05;
inline constexpr std::uint8_t CONTROL_PILOT_LED = 0x06;
inline constexpr std::uint8_t READ_MEMORY = 0x07;
inline constexpr std::uint8_t WRITE_MEMORY = 0x08;
inline constexpr std::uint8_t CAPTURE_IMAGE = 0x12;
inline constexpr std::uint8_t QUERY_WORD = 0x13;
inline constexpr std::uint8_t AUTH_CHALLENGE = 0x20;
inline constexpr std::uint8_t AUTH_RESPONSE = 0x21;
inline constexpr std::uint8_t READ_REGISTER = 0xF8;
inline constexpr std::uint8_t WRITE_REGISTER = 0xF9;
inline constexpr std::uint8_t READ_REGISTER32 = 0xFA;
inline constexpr std::uint8_t WRITE_REGISTER32 = 0xFB;

// Payload and reply sizes of the commands that have fixed ones.
inline constexpr std::size_t kResetReplySize = 1;
inline constexpr std::size_t kInfoReplySize = 4;
inline constexpr std::size_t kBuzzerPayloadSize = 3;
inline constexpr std::size_t kPilotLedPayloadSize = 4;
inline constexpr std::size_t kMemoryAddressSize = 4;
inline constexpr std::size_t kMemoryBlockSize = 8;
inline constexpr std::uint32_t kMemoryLastAddress = 0xFFF8;  // addresses are multiples of 8
inline constexpr std::size_t kWriteMemoryPayloadSize = 22;   // 2 zero bytes, address, data, check value
inline constexpr std::size_t kCaptureParameterSize = 16;
inline constexpr std::size_t kCapturePayloadSize = 1 + kCaptureParameterSize;
inline constexpr std::size_t kMaxCaptureFrames = 4;
inline constexpr std::size_t kQueryWordPayloadSize = 8;
inline constexpr std::size_t kAuthChallengePayloadSize = 18;  // key number (u16), host challenge
inline constexpr std::size_t kAuthChallengeReplySize = 34;    // 2 unused, nonce, sensor proof
inline constexpr std::size_t kAuthResponsePayloadSize = 16;   // host proof
inline constexpr std::size_t kAuthBlockSize = 16;

// ---------------------------------------------------------------------------
// The image frame

// SensorFrame: 142 rows of 256 bytes, 8-bit grey, encrypted as a whole with
// AES-128 in ECB mode under the session key. The image is the 244 columns
// from byte 6 to byte 249 of each row.
inline constexpr std::size_t kFrameRowBytes = 256;
inline constexpr std::size_t kFrameRows = 142;
inline constexpr std::size_t kFrameSize = kFrameRowBytes * kFrameRows;  // 36,352 (0x8E00)
inline constexpr std::size_t kFrameImageFirstColumn = 6;
inline constexpr std::size_t kImageWidth = 244;
inline constexpr std::size_t kImageHeight = kFrameRows;
inline constexpr std::size_t kImageSize = kImageWidth * kImageHeight;  // 34,648
static_assert(kFrameSize == 0x8E00);

// The largest legal reply: CAPTURE_IMAGE of 4 frames (145,408 bytes).
inline constexpr std::size_t kSensorMaxReplyData = kMaxCaptureFrames * kFrameSize;

}  // namespace torven::sensor
