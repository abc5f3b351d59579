// Any request through RemoteSensorClient's VCDispatch into a spying
// provider (relay_spy_provider.cpp) that checks every record, block and
// count it is given: the first two bytes pick the type (one of the relay's
// or any other), the rest is the payload. After every request each block
// the provider handed out must be back, zeroed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/relay_spy_setup.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/protocol/vc_messages.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

constexpr VCMessageHeader kServerProcess{0, 0, 2, 100, 1};

void Check(bool holds) {
  if (!holds) std::abort();
}

void EnsureLoaded(client::CRelayClient& relay) {
  if (relay.loaded_modules() != 0) return;
  CVCData_BSPLoad load;
  std::memcpy(load.bsp_uuid, fuzzing::kRelaySpyUuid, sizeof load.bsp_uuid);
  CSecureBuffer payload;
  load.WriteRequest(payload);
  VCMessageHeader header = kServerProcess;
  header.type = static_cast<std::uint32_t>(VCDataType::kBSPLoad);
  CSecureBuffer reply;
  Check(relay.VCDispatch(header, {payload.data(), payload.size()}, reply) == com::S_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::RelaySpyOutstanding outstanding = fuzzing::PrepareRelaySpy();
  if (size < 2) return 0;
  client::CRelayClient& relay = client::RelayClient();
  EnsureLoaded(relay);
  VCMessageHeader header = kServerProcess;
  const std::uint16_t pick = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  header.type = pick < kVCDataTypes.size() * 64 ? static_cast<std::uint32_t>(kVCDataTypes[pick % kVCDataTypes.size()])
                                                : pick;
  CSecureBuffer reply;
  (void)relay.VCDispatch(header, {data + 2, size - 2}, reply);
  Check(outstanding() == 0);
  return 0;
}
