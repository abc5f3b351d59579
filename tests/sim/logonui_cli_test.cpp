/*
 * Drives RunLogonUi in-process with argument lists and string streams, and judges it by its exit
 * code and by what it wrote to each stream. A malformed command line must give the usage code; a
 * well-formed one whose key file does not exist must give the failure code and leave the output
 * stream empty.
 */
#include "sim/tools/logonui_cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/tools/tool_messages.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::sim::tools {
namespace {

using platform::tools::kExitFailed;
using platform::tools::kExitUsage;

class LogonUiCliTest : public testing::MachineRootTest {
 protected:
  // Member initialisers run before this body, so script_ already holds its path when the file is
  // written.
  LogonUiCliTest() { std::ofstream(script_) << "select 0\nsubmit\n"; }

  int Run(const std::vector<std::string>& args) {
    out_.str({});
    err_.str({});
    return RunLogonUi(args, out_, err_);
  }

  const std::string script_ = (root() / "logon.script").string();
  std::ostringstream out_, err_;
};

TEST_F(LogonUiCliTest, MalformedCommandLinesAreUsageErrors) {
  // The three --sensor values are too short, eight characters ending in a non-hex g, and eight
  // characters starting with a sign.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--script"},
           {"--screens", "x"},
           {"--script", script_, "--firmware-keys"},
           {"--script", script_, "--sensor", "4b37"},
           {"--script", script_, "--sensor", "4b37000g"},
           {"--script", script_, "--sensor", "-4b37000"},
           {"--script", script_, "--lock"}}) {
    EXPECT_EQ(Run(args), kExitUsage) << ::testing::PrintToString(args);
    EXPECT_NE(err_.str().find("Usage: LogonUI"), std::string::npos);
  }
}

// Without the firmware's keys no sensor is plugged, and the screen is not
// shown to a script whose finger steps would find none.
TEST_F(LogonUiCliTest, MissingFirmwareKeysFailBeforeTheScreenIsShown) {
  EXPECT_EQ(Run({"--firmware-keys", (root() / "none.hex").string(), "--script", script_}), kExitFailed);
  EXPECT_NE(err_.str().find("none.hex does not hold 16 keys"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("the simulated sensor was not plugged"), std::string::npos);
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace torven::sim::tools
