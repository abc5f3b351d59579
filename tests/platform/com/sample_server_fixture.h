// Registers the sample server in a fresh machine root and creates its
// counter. The fixture does not keep the module loaded itself, so a test
// can see creation load and unload it.
#pragma once

#include "platform/com/com_ptr.h"
#include "tests/platform/com/sample_server/sample_interfaces.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::com::sample {

class SampleServerTest : public testing::MachineRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one of the server's registration exports.
  static HRESULT RunExport(const char* name);
  // Whether the server module is loaded in this process.
  static bool ServerLoaded();
  static ComPtr<ISampleCounter> NewCounter();
};

}  // namespace torven::com::sample
