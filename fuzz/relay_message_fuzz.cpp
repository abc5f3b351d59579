// Any bytes as the payload of any relay message, request or reply: the
// readers must stay inside the bytes, allocate no more than they can hold,
// and throw nothing; what reads as a whole message, written and read again,
// reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/protocol/vc_messages.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

VCReadResult Read(CVCData& message, bool reply, std::span<const std::uint8_t> payload) {
  return reply ? message.ReadReply(payload) : message.ReadRequest(payload);
}

void Write(const CVCData& message, bool reply, CSecureBuffer& payload) {
  reply ? message.WriteReply(payload) : message.WriteRequest(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<std::uint32_t>(kVCDataTypes[data[0] / 2 % kVCDataTypes.size()]);
  const bool reply = (data[0] & 1) != 0;
  const std::span<const std::uint8_t> payload(data + 1, size - 1);

  std::unique_ptr<CVCData> first = MakeVCData(type);
  if (Read(*first, reply, payload) != VCReadResult::kWhole) return 0;

  CSecureBuffer written;
  Write(*first, reply, written);
  std::unique_ptr<CVCData> second = MakeVCData(type);
  if (Read(*second, reply, {written.data(), written.size()}) != VCReadResult::kWhole) std::abort();
  CSecureBuffer rewritten;
  Write(*second, reply, rewritten);
  if (rewritten.size() != written.size() ||
      (written.size() != 0 && std::memcmp(rewritten.data(), written.data(), written.size()) != 0)) {
    std::abort();
  }
  return 0;
}
