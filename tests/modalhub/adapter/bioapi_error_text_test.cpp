/*
 * Error texts are looked up in a module that the test copies into its own machine root, so the
 * same code can be asked before and after. A failed first lookup must not spoil later ones.
 */
#include "modalhub/VeinModality/adapter/bioapi_error_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine_root.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::vein {
namespace {

class BioApiErrorTextTest : public torven::testing::MachineRootTest {};

TEST_F(BioApiErrorTextTest, DescriptionsComeFromVeinGuideTextByTheLowBits) {
  EXPECT_EQ(BioApiErrorDescription(0x10E), u"") << "no module installed";
  std::filesystem::create_directories(platform::ModulesFolder());
  std::filesystem::copy_file(TORVEN_MODULE_DIR "/VeinGuideText.dll", platform::ModulesFolder() / "VeinGuideText.dll");
  const std::u16string timeout = BioApiErrorDescription(0x10E);
  EXPECT_FALSE(timeout.empty());
  // The upper half is ignored: 0x0201010E and 0x10E share the low bits 0x010E.
  EXPECT_EQ(BioApiErrorDescription(0x0201010E), timeout);
  EXPECT_NE(BioApiErrorDescription(0x704), timeout);
  EXPECT_EQ(BioApiErrorDescription(0x7777), u"");
}

}  // namespace
}  // namespace torven::vein
