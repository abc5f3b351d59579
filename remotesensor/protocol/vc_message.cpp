/*
 * Builds and splits relay messages: five uint32 header fields, then the payload. No field is
 * tagged, so the append order in VCBuildMessage and the read order in SplitMessage must stay the
 * same.
 */
#include "remotesensor/protocol/vc_message.h"

#include <algorithm>

#include "remotesensor/protocol/vc_reader.h"

namespace torven::remotesensor {

bool IsVCDataType(std::uint32_t code) {
  return std::ranges::find(kVCDataTypes, static_cast<VCDataType>(code)) != kVCDataTypes.end();
}

void VCBuildMessage(std::uint32_t sequence, VCDataType type, std::uint32_t session_id, std::uint32_t process_id,
                    std::uint32_t thread_id, const CSecureBuffer& payload, CSecureBuffer& message) {
  message.Clear();
  message.AppendUInt32(sequence);
  message.AppendUInt32(static_cast<std::uint32_t>(type));
  message.AppendUInt32(session_id);
  message.AppendUInt32(process_id);
  message.AppendUInt32(thread_id);
  message.Append(payload.data(), payload.size());
}

std::optional<VCMessage> SplitMessage(std::span<const std::uint8_t> message) {
  if (message.size() < kVCMessageHeaderSize) return std::nullopt;
  // The reader sees just the 20 header bytes, which the five reads use up exactly; the size check
  // above keeps them from running short.
  VCReader in(message.first(kVCMessageHeaderSize));
  VCMessage split;
  in.Read(&split.header.sequence);
  in.Read(&split.header.type);
  in.Read(&split.header.session_id);
  in.Read(&split.header.process_id);
  in.Read(&split.header.thread_id);
  split.payload = message.subspan(kVCMessageHeaderSize);
  return split;
}

void PadForServerReads(CSecureBuffer& message) {
  // A message of 3200 bytes becomes 3201; one of 1601 bytes, or an empty one, is left alone.
  if (!message.empty() && message.size() % kChannelChunkLength == 0) message.AppendUInt8(0);
}

}  // namespace torven::remotesensor
