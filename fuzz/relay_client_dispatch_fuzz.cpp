// Any request through RemoteSensorClient's VCDispatch into a spying
// provider (relay_spy_provider.cpp) that checks every record, block and
// count it is given: the first two bytes pick the type (one of the relay's
// or any other), the rest is the payload. After every request each block
// the provider handed out must be back, zeroed.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "fuzz/fuzz_machine_root.h"
#include "platform/module_loader.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/settings/relay_registry.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

constexpr VCMessageHeader kServerProcess{0, 0, 2, 100, 1};
constexpr BioAPI_UUID kProvider = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                   0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};

void Check(bool holds) {
  if (!holds) std::abort();
}

using Outstanding = std::size_t (*)();

Outstanding PrepareSpy() {
  fuzzing::PrepareFuzzMachineRoot();
  auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                             std::string(kRBSPRootKeyPath) + "\\{e41a9357-67df-44d5-80e3-64935d21b642}",
                                             platform::registry::Access::kAll);
  Check(key.ok() && key->SetString("Path", RELAY_SPY_PROVIDER).ok());
  static std::unique_ptr<platform::Module> spy = std::move(platform::Module::Load(RELAY_SPY_PROVIDER).value());
  return reinterpret_cast<Outstanding>(spy->Resolve("RelaySpy_Outstanding"));
}

void EnsureLoaded(client::CRelayClient& relay) {
  if (relay.loaded_modules() != 0) return;
  CVCData_BSPLoad load;
  std::memcpy(load.bsp_uuid, kProvider, sizeof load.bsp_uuid);
  CSecureBuffer payload;
  load.WriteRequest(payload);
  VCMessageHeader header = kServerProcess;
  header.type = static_cast<std::uint32_t>(VCDataType::kBSPLoad);
  CSecureBuffer reply;
  Check(relay.VCDispatch(header, {payload.data(), payload.size()}, reply) == com::S_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Outstanding outstanding = PrepareSpy();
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
