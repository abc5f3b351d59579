// trvsim's script: the person at the desktop lays and lifts fingers on the
// simulated sensors between the desktop's steps, every line checked before
// the first runs.
#include "sim/tools/finger_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tools/tool_messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::sim::tools {
namespace {

namespace fs = std::filesystem;
using platform::tools::kExitOk;
using platform::tools::kExitUsage;

constexpr std::uint32_t kSensor = 0x4B370001;

class FingerScriptTest : public testing::MachineRootTest {
 protected:
  // Clears both streams first, so out_ and err_ hold the output of the latest run alone. The
  // temporary file stream closes at the end of its statement, so the script is on disk before it
  // is read.
  int Run(std::string_view text, const std::optional<fs::path>& screens = std::nullopt) {
    std::ofstream(script_, std::ios::trunc) << text;
    out_.str({});
    err_.str({});
    return RunFingerScript(script_, screens, out_, err_);
  }

  // The seed of the finger on `sensor`; nothing for none.
  static std::optional<std::uint64_t> SeedOn(std::uint32_t sensor) {
    const auto on = FingerOn(sensor);
    EXPECT_TRUE(on) << "the sensor's state is readable";
    // State that cannot be read also comes back as nothing, but the expectation above has failed
    // the test by then.
    return on && *on ? std::optional((*on)->finger_seed) : std::nullopt;
  }

  const fs::path script_ = root() / "finger.script";
  std::ostringstream out_, err_;
};

TEST_F(FingerScriptTest, LaysAndLiftsFingersBeforeAndBetweenTheDesktopsSteps) {
  // Before any window: the finger lies there when the program first looks.
  ASSERT_EQ(Run("# bob's finger\nlay 4b370001 4001\n"), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "line 2: lay done\n");
  EXPECT_EQ(SeedOn(kSensor), 4001u);

  const platform::ui::ResourceSet resources(platform::ui::ResourceSet::Contents{{}, {}, {}});
  const platform::ui::DialogTemplate finger{
      1, u"Finger", platform::ui::kWsPopup | platform::ui::kWsCaption, 0, {0, 0, 200, 100}, {}};
  // The dialog runs its message loop on a thread of its own, because DialogBoxIndirectParam
  // returns only when the dialog ends and the script must drive it meanwhile.
  platform::ui::DialogThread thread([&] {
    return platform::ui::DialogBoxIndirectParam(
        finger, resources, 0,
        [](platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam,
           platform::ui::LParam) -> platform::ui::LResult {
          // Closing is the one message handled here; it ends the dialog with kIdCancel, the value
          // that thread.Result() is checked for at the end.
          if (message != platform::ui::kWmClose) return 0;
          (void)platform::ui::EndDialog(dialog, platform::ui::kIdCancel);
          return 1;
        },
        0);
  });
  ASSERT_NE(thread.WaitForWindow(), 0u);
  const fs::path screens = root() / "screens";
  fs::create_directories(screens);
  // #32770 is the window class of standard dialogs. The script ends with close, so the dialog
  // thread can finish before its result is asked for.
  ASSERT_EQ(Run("wait #32770 Finger\nlift 4b370001\nlay 4b370002 5005\nclose\n", screens), kExitOk) << err_.str();
  EXPECT_EQ(SeedOn(kSensor), std::nullopt);
  EXPECT_EQ(SeedOn(0x4B370002), 5005u);
  // Pictures are named by the step's position and its verb, so lift, the second step, gives
  // 02-lift.png.
  for (const char* picture : {"01-wait.png", "02-lift.png", "03-lay.png"}) {
    EXPECT_TRUE(fs::exists(screens / picture)) << picture;
  }
  EXPECT_EQ(thread.Result(), platform::ui::kIdCancel);
}

TEST_F(FingerScriptTest, AWrongLineIsNamedAndNoFingerMoves) {
  // Most cases put a valid lay before the wrong line, so a script run line by line would already
  // have moved a finger. Sensors are written in hex without a prefix, fingers in decimal, which is
  // why 0x10 is refused.
  const std::pair<const char*, const char*> wrong[] = {
      {"lay 4b370001 4001\nlift\n", "line 2: wrong number of arguments for 'lift'"},
      {"lay 4b370001\n", "line 1: wrong number of arguments for 'lay'"},
      {"lay 4b37000g 4001\n", "line 1: the sensor '4b37000g' is not an instance id in hex"},
      {"lay 4b370001 4001\nlay 4b370001 0x10\n", "line 2: the finger '0x10' is not a decimal number"},
      {"lay 4b370001 4001\npress 1\n", "line 2: no window yet: wait for one first"},
      {"lay 4b370001 4001\nplace 4b370001 4001\n", "line 2: no step 'place'"},
  };
  for (const auto& [text, told] : wrong) {
    EXPECT_EQ(Run(text), kExitUsage) << text;
    EXPECT_NE(err_.str().find("trvsim: " + script_.string() + ", " + told), std::string::npos) << err_.str();
    // The cases share one machine root, so a finger laid by mistake would show up in the later
    // cases as well.
    EXPECT_EQ(SeedOn(kSensor), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace torven::sim::tools
