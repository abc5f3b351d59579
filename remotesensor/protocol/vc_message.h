// The relay's message envelope: a 20-byte header of five little-endian
// uint32 fields (sequence, type, session id, process id, thread id) and the
// payload after it. There is no length field: a message is what the channel
// delivered (see chunk_assembler.h and read_assembler.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/secure_buffer/secure_buffer.h"

namespace torven::remotesensor {

// Message types; a reply carries the type code of the message it answers.
enum class VCDataType : std::uint32_t {
  kBSPLoad = 0x0001,
  kBSPUnload = 0x0002,
  kBSPAttach = 0x0003,
  kBSPDetach = 0x0004,
  kQueryUnits = 0x0005,
  kControlUnit = 0x0007,
  kFreeBIRHandle = 0x0101,
  kGetBIRFromHandle = 0x0102,
  kGetHeaderFromHandle = 0x0103,
  kSetGUICallbacks = 0x0202,
  kCapture = 0x0301,
  kCreateTemplate = 0x0302,
  kProcess = 0x0303,
  kVerifyMatch = 0x0305,
  kIdentifyMatch = 0x0306,
  kEnroll = 0x0307,
  kVerify = 0x0308,
  kIdentify = 0x0309,
  kCancel = 0x0601,
  kUnitEventHandler = 0x1001,  // sent by the client
  kGuiStreaming = 0x2001,      // sent by the client
  kGuiState = 0x2002,          // sent by the client
};

inline constexpr std::array kVCDataTypes{
    VCDataType::kBSPLoad,         VCDataType::kBSPUnload,        VCDataType::kBSPAttach,
    VCDataType::kBSPDetach,       VCDataType::kQueryUnits,       VCDataType::kControlUnit,
    VCDataType::kFreeBIRHandle,   VCDataType::kGetBIRFromHandle, VCDataType::kGetHeaderFromHandle,
    VCDataType::kSetGUICallbacks, VCDataType::kCapture,          VCDataType::kCreateTemplate,
    VCDataType::kProcess,         VCDataType::kVerifyMatch,      VCDataType::kIdentifyMatch,
    VCDataType::kEnroll,          VCDataType::kVerify,           VCDataType::kIdentify,
    VCDataType::kCancel,          VCDataType::kUnitEventHandler, VCDataType::kGuiStreaming,
    VCDataType::kGuiState,
};

// True for the 22 codes above; the client answers any other type with nothing.
bool IsVCDataType(std::uint32_t code);

struct VCMessageHeader {
  std::uint32_t sequence = 0;
  std::uint32_t type = 0;
  std::uint32_t session_id = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
};

inline constexpr std::size_t kVCMessageHeaderSize = 20;

// The channel's chunk length, and the size of the server's reads.
inline constexpr std::size_t kChannelChunkLength = 1600;

// Either end drops a message longer than this before collecting it, so a
// peer cannot make us hold gigabytes; 10,000 encrypted records need ~6 MiB.
inline constexpr std::size_t kMaxRelayMessageBytes = 64u << 20;

// Zeroes and clears `message`, then writes the header and the payload.
// Raises std::bad_alloc when the buffer cannot grow.
void VCBuildMessage(std::uint32_t sequence, VCDataType type, std::uint32_t session_id, std::uint32_t process_id,
                    std::uint32_t thread_id, const CSecureBuffer& payload, CSecureBuffer& message);

// A received message: its header and a view of its payload (valid while the
// received bytes live).
struct VCMessage {
  VCMessageHeader header;
  std::span<const std::uint8_t> payload;
};

// Splits a received message; nothing for one shorter than the header, which
// is dropped.
std::optional<VCMessage> SplitMessage(std::span<const std::uint8_t> message);

// The server ends a message at its first read shorter than a chunk, so a
// client-to-server message of exactly k chunks would run into the next one.
// Appends one zero byte to such a message; readers ignore bytes after the
// last field, so a server reads the message unchanged.
void PadForServerReads(CSecureBuffer& message);

}  // namespace torven::remotesensor
