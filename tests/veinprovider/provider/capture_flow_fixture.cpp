/*
 * Gives the capture tests one attached session, plants Debug registry values for the provider to
 * load, and reads back the session's connection state.
 */
#include "tests/veinprovider/provider/capture_flow_fixture.h"

#include <string>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/registry.h"
#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider::testing {

CaptureFlowTest::CaptureFlowTest() { EXPECT_EQ(sessions_->CreateSession(kFlowHandle, kFlowUnit), BioAPI_OK); }

// The loaded settings outlive the test object, so without this reset one test's frame counts would
// reach the next.
CaptureFlowTest::~CaptureFlowTest() { ResetProviderSettings(); }

void CaptureFlowTest::UseDebugSettings(std::initializer_list<std::pair<const char*, std::uint32_t>> values) {
  // Machine writes are allowed just while the key is made and filled; the override ends before the
  // settings are loaded.
  platform::registry::SetMachineWriteAllowedForTesting(true);
  bioframework::CBioAPIRegistry key;
  const std::string path = std::string("BSP\\") + kIdentity.uuid_text + "\\Debug";
  EXPECT_TRUE(key.SetKeyPath(path.c_str(), "NORTAVI\\BioAPI"));
  EXPECT_TRUE(key.CreateKey());
  for (const auto& [name, value] : values) EXPECT_TRUE(key.SetDWORD(name, value)) << name;
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);
  LoadProviderSettings("NvVeinSP64.dll");
}

ConnectionState CaptureFlowTest::Connection() {
  ConnectionState state = ConnectionState::kUnknown;
  EXPECT_EQ(sessions_->GetConnection(kFlowHandle, state), BioAPI_OK);
  return state;
}

}  // namespace torven::veinprovider::testing
