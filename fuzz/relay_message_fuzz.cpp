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

constexpr std::uint32_t kTypes[] = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0007, 0x0101, 0x0102,
                                    0x0103, 0x0202, 0x0301, 0x0302, 0x0303, 0x0305, 0x0306, 0x0307,
                                    0x0308, 0x0309, 0x0601, 0x1001, 0x2001, 0x2002};
constexpr std::size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

VCReadResult Read(CVCData& message, bool reply, std::span<const std::uint8_t> payload) {
  return reply ? message.ReadReply(payload) : message.ReadRequest(payload);
}

void Write(const CVCData& message, bool reply, CSecureBuffer& payload) {
  reply ? message.WriteReply(payload) : message.WriteRequest(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t type = kTypes[data[0] / 2 % kTypeCount];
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
