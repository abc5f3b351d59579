// VCQueuedMessage and the two lists of the link: the client's messages
// waiting to be taken, and the requests that gave up waiting. Both hold the
// newest first; taking a record keeps the order of the rest.
#pragma once

#include <cstddef>
#include <deque>

#include "common/secure_buffer/secure_buffer.h"
#include "remotesensor/protocol/vc_message.h"

namespace torven::remotesensor {

struct VCQueuedMessage {
  VCMessageHeader header;
  CSecureBuffer payload;  // zeroed when the record goes
};

using VCMessageList = std::deque<VCQueuedMessage>;

// What a record holds of the message it came as, header and payload.
inline std::size_t QueuedBytes(const VCQueuedMessage& record) { return kVCMessageHeaderSize + record.payload.size(); }

}  // namespace torven::remotesensor
