// The installer's tests run in a fresh machine root that this process may
// write, and drive trvinstall's command line as a person would.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "setup/trvinstall/trvinstall_cli.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::tools::testing {

class InstallerTest : public torven::testing::MachineRootTest {
 protected:
  InstallerTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~InstallerTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  int Run(std::vector<std::string> args) {
    out_.str({});
    err_.str({});
    return RunTrvinstall(args, out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace torven::platform::tools::testing
