/*
 * Checks the INI reader in three layers: finding a value in text, parsing a value as an unsigned
 * number, and reading a value from a file. An absent value is std::nullopt, which is kept apart
 * from a key that is present but empty.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

// The text sets traps: a same-named key in an earlier section, mixed line ends, spaces inside the
// brackets, and a second FOTightCheck that must lose to the first.
constexpr char kText[] =
    "; provider settings\n"
    "[Other]\n"
    "FOTightCheck=9\n"
    "[ config ]\r\n"
    "  fotightcheck =  2  \r\n"
    "# a comment=5\n"
    "no equals sign\n"
    "FOExtendCheck=\n"
    "FOTightCheck=1\n"
    "[Config]\n"
    "Late=7\n";

TEST(IniFileTest, FindsKeysOfTheSectionWithoutCaseAndSpaces) {
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Config", "FOTightCheck", "2"},  // the first match wins
      {"CONFIG", "FOEXTENDCHECK", ""},  // present, empty
      {"Config", "Late", "7"},          // a section may come twice
      {"Other", "FOTightCheck", "9"},
      {"Config", "a comment", std::nullopt},
      {"Config", "no equals sign", std::nullopt},
      {"Missing", "FOTightCheck", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindIniValue(kText, c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(FindIniValue("", "Config", "FOTightCheck"), std::nullopt);
  EXPECT_EQ(FindIniValue("FOTightCheck=1\n", "Config", "FOTightCheck"), std::nullopt) << "outside any section";
}

TEST(IniFileTest, OnlyWholeUnsignedDecimalNumbersParse) {
  EXPECT_EQ(ParseIniUnsigned("0"), 0u);
  EXPECT_EQ(ParseIniUnsigned("2"), 2u);
  EXPECT_EQ(ParseIniUnsigned("4294967295"), 4294967295u);
  // 4294967295 is the largest 32-bit value, so 4294967296 must fail rather than wrap to 0.
  for (const char* text : {"", "-1", "+1", "abc", "3x", " 3", "4294967296", "0x2", "1.0"}) {
    EXPECT_EQ(ParseIniUnsigned(text), std::nullopt) << '"' << text << '"';
  }
}

class IniFileReadTest : public testing::MachineRootTest {};

TEST_F(IniFileReadTest, ReadsFilesAndTreatsMissingOrHugeOnesAsAbsent) {
  const auto file = root() / "NvVeinSP64.ini";
  std::ofstream(file) << "[Config]\nFOTightCheck=1\n";
  EXPECT_EQ(ReadIniValue(file, "Config", "FOTightCheck"), "1");
  EXPECT_EQ(ReadIniValue(root() / "missing.ini", "Config", "FOTightCheck"), std::nullopt);
  EXPECT_EQ(ReadIniValue(root(), "Config", "FOTightCheck"), std::nullopt) << "a folder";

  // The wanted key stands at the start, but 24 bytes plus kIniFileLimit exceed the limit. The
  // whole file then counts as absent; its first part is not read on its own.
  std::ofstream(file) << "[Config]\nFOTightCheck=1\n" << std::string(kIniFileLimit, ';');
  EXPECT_EQ(ReadIniValue(file, "Config", "FOTightCheck"), std::nullopt);
}

}  // namespace
}  // namespace torven::platform
