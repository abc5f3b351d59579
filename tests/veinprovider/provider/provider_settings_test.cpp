/*
 * Checks how the provider's settings are put together from the registry and an ini file, and which
 * value wins when one is missing, out of range or of the wrong type. Each test writes values below
 * the provider's own key on a fresh machine root, then reads a whole ProviderSettings or asks the
 * getters. The getters serve what LoadProviderSettings stored until ResetProviderSettings, while
 * ReadCaptureImage and ReadDisplayPosition look at the registry on each call.
 */
#include "veinprovider/provider/provider_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::veinprovider {
namespace {

class ProviderSettingsTest : public testing::MachineRootTest {
 protected:
  // Machine-wide keys have to be writable for the tests to set values; the destructor takes the
  // override back, so it does not reach other tests in the process.
  ProviderSettingsTest() { platform::registry::SetMachineWriteAllowedForTesting(true); }
  ~ProviderSettingsTest() override { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // The provider's subkey, created.
  static bioframework::CBioAPIRegistry& Key(bioframework::CBioAPIRegistry& key, const char* subkey,
                                            const ProviderIdentity& identity = kIdentity) {
    // An empty subkey stands for the provider's key itself, which DropKey needs as the parent to
    // delete from.
    std::string path = std::string("BSP\\") + identity.uuid_text;
    if (*subkey != '\0') path += std::string("\\") + subkey;
    EXPECT_TRUE(key.SetKeyPath(path.c_str(), "NORTAVI\\BioAPI"));
    EXPECT_TRUE(key.CreateKey());
    return key;
  }
  static void SetDword(const char* subkey, const char* name, std::uint32_t value,
                       const ProviderIdentity& identity = kIdentity) {
    bioframework::CBioAPIRegistry key;
    EXPECT_TRUE(Key(key, subkey, identity).SetDWORD(name, value));
  }

  static void DropKey(const char* subkey) {
    // The result is ignored because the subkey may not exist yet, as before the first case of a
    // table.
    bioframework::CBioAPIRegistry provider;
    (void)Key(provider, "").DeleteSubKey(subkey);
  }

  std::filesystem::path Ini(const std::string& text) {
    const auto file = root() / "NvVeinSP64.ini";
    // The stream is a temporary, so the text is flushed and the file closed before the path is
    // returned. A second call replaces the earlier text.
    std::ofstream(file) << text;
    return file;
  }
  // A name that Ini does not write, so a file left by an earlier case cannot slip into a case
  // without one.
  std::filesystem::path NoIni() const { return root() / "none.ini"; }
};

TEST_F(ProviderSettingsTest, WithoutKeysEverySettingHasItsDefault) {
  const ProviderSettings settings = ReadProviderSettings(NoIni());
  EXPECT_EQ(settings.finger_stable_check_frame, 3u);
  EXPECT_EQ(settings.outline_stable_check_frame, 3u);
  EXPECT_EQ(settings.led_stable_check_frame, 1u);
  EXPECT_EQ(settings.finger_stable_check_frame_for_auth, 3u);
  EXPECT_EQ(settings.outline_stable_check_frame_for_auth, 3u);
  EXPECT_EQ(settings.led_stable_check_frame_for_auth, 1u);
  EXPECT_EQ(settings.capture_retry, 5u);
  EXPECT_EQ(settings.ref_led_power, 32u);
  EXPECT_EQ(settings.enroll_threshold, 2678u);
  EXPECT_EQ(settings.fo_tight_check, 0u);
  EXPECT_EQ(settings.fo_extend_check, 1u);
  EXPECT_EQ(settings.default_format_index, 0u);
  EXPECT_TRUE(settings.loaded);
}

TEST_F(ProviderSettingsTest, ValidIniPlacementModesWinOverTheRegistry) {
  struct Case {
    std::optional<std::string> ini;  // the [Config] line, or no file
    std::optional<std::uint32_t> registry;
    std::uint32_t tight;
  };
  // The file is asked first, then the registry, then the default 0. With 7 in the file and 1 in
  // the registry the file's value is out of range, so 1 results; with no file and 5 in the
  // registry both fail and 0 results.
  const Case cases[] = {
      {"FOTightCheck=2", 1, 2},      // the file's valid value, whatever the registry says
      {"FOTightCheck=7", 1, 1},      // invalid in the file: the registry's
      {"FOTightCheck=abc", 2, 2},    // not a number: absent
      {"FOTightCheck=-1", 2, 2},     // a sign: absent
      {"FOTightCheck= 0 ", 2, 0},
      {std::nullopt, 5, 0},          // 3 and above count as the default
      {std::nullopt, 0xFFFFFFFF, 0},
      {std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // Without this the last case, which sets no registry value, would still see the 0xFFFFFFFF of
    // the case before it.
    DropKey("Option");
    if (c.registry) SetDword("Option", "FOTightCheck", *c.registry);
    const auto file = c.ini ? Ini("[Config]\n" + *c.ini + "\n") : NoIni();
    EXPECT_EQ(ReadProviderSettings(file).fo_tight_check, c.tight) << c.ini.value_or("(no file)");
  }
}

TEST_F(ProviderSettingsTest, ExtendedChecksFallBackToOn) {
  SetDword("Option", "FOExtendCheck", 5);
  // The default here is 1, not 0, so an invalid 5 switches the check on instead of off.
  EXPECT_EQ(ReadProviderSettings(NoIni()).fo_extend_check, 1u);
  SetDword("Option", "FOExtendCheck", 2);
  EXPECT_EQ(ReadProviderSettings(NoIni()).fo_extend_check, 2u);
  // Section and name are matched without regard to case. The registry still holds 2 at this point,
  // so the 0 shows that the file wins.
  EXPECT_EQ(ReadProviderSettings(Ini("[config]\nfoextendcheck=0\n")).fo_extend_check, 0u);
}

TEST_F(ProviderSettingsTest, DebugCountsOutOfRangeTakeTheirDefaults) {
  struct Case {
    const char* name;
    std::uint32_t value;
    std::uint32_t ProviderSettings::*field;
    std::uint32_t expected;
  };
  // The limits are tested from both sides: 30 frames are kept and 31 give the default 3, 64
  // threads are kept and 65 give 0. A zero is refused for the LED frame count but is a valid retry
  // count. RefLEDPower and EnrollThreshold keep values far above their defaults.
  const Case cases[] = {
      {"LEDStableCheckFrame", 0, &ProviderSettings::led_stable_check_frame, 1},  // would never finish
      {"FingerStableCheckFrame", 30, &ProviderSettings::finger_stable_check_frame, 30},
      {"OutlineStableCheckFrame", 31, &ProviderSettings::outline_stable_check_frame, 3},
      {"FingerStableCheckFrameForAuth", 7, &ProviderSettings::finger_stable_check_frame_for_auth, 7},
      {"OutlineStableCheckFrameForAuth", 0xFFFFFFFF, &ProviderSettings::outline_stable_check_frame_for_auth, 3},
      {"LEDStableCheckFrameForAuth", 2, &ProviderSettings::led_stable_check_frame_for_auth, 2},
      {"CaptureRetry", 0, &ProviderSettings::capture_retry, 0},
      {"CaptureRetry", 101, &ProviderSettings::capture_retry, 5},
      {"RefLEDPower", 0x1FF, &ProviderSettings::ref_led_power, 0x1FF},  // only its low byte is sent
      {"EnrollThreshold", 5000, &ProviderSettings::enroll_threshold, 5000},
      {"IdentifyThreads", 1, &ProviderSettings::identify_threads, 1},    // no threads
      {"IdentifyThreads", 64, &ProviderSettings::identify_threads, 64},
      {"IdentifyThreads", 65, &ProviderSettings::identify_threads, 0},   // one per processor
      {"IdentifyThreads", 0, &ProviderSettings::identify_threads, 0},
  };
  for (const Case& c : cases) {
    SetDword("Debug", c.name, c.value);
    // Values of earlier cases stay in the key, which does no harm: a case compares its own field
    // only, and a repeated name is overwritten first.
    EXPECT_EQ(ReadProviderSettings(NoIni()).*c.field, c.expected) << c.name << " " << c.value;
  }
}

TEST_F(ProviderSettingsTest, ValuesOfOtherTypesAreReadAsAtMostFourBytes) {
  bioframework::CBioAPIRegistry key;
  Key(key, "Debug");
  const std::uint8_t eight[8] = {9, 0, 0, 0, 0, 0, 0, 0};
  const std::uint8_t one[1] = {7};
  // The first four bytes alone would read as 9, so the default 3 shows that an oversized value is
  // dropped and not cut short.
  EXPECT_TRUE(key.SetBinary("FingerStableCheckFrame", eight, sizeof eight));  // too large: default
  // A shorter value fills the low byte and leaves the rest zero, which gives 7.
  EXPECT_TRUE(key.SetBinary("OutlineStableCheckFrame", one, sizeof one));     // one byte: 7
  EXPECT_TRUE(key.SetString("CaptureRetry", "not a number at all"));          // too large: default
  const ProviderSettings settings = ReadProviderSettings(NoIni());
  EXPECT_EQ(settings.finger_stable_check_frame, 3u);
  EXPECT_EQ(settings.outline_stable_check_frame, 7u);
  EXPECT_EQ(settings.capture_retry, 5u);
}

TEST_F(ProviderSettingsTest, IdTypeOneSelectsTheSecondFormat) {
  // Only the value 1 selects index 1; another number such as 2 leaves index 0.
  SetDword("Custom", "IdType", 2);
  EXPECT_EQ(ReadProviderSettings(NoIni()).default_format_index, 0u);
  SetDword("Custom", "IdType", 1);
  EXPECT_EQ(ReadProviderSettings(NoIni()).default_format_index, 1u);
}

TEST_F(ProviderSettingsTest, EachBuildReadsItsOwnKey) {
  SetDword("Debug", "CaptureRetry", 9, kX86Identity);
  // The value 9 is written under the x86 identity only, so the x64 read has to give the default 5.
  EXPECT_EQ(ReadProviderSettings(NoIni(), kX64Identity).capture_retry, 5u);
  EXPECT_EQ(ReadProviderSettings(NoIni(), kX86Identity).capture_retry, 9u);
}

TEST_F(ProviderSettingsTest, LoadedSettingsServeTheGettersAndPerUseValuesAreReadEachTime) {
  SetDword("Debug", "CaptureRetry", 8);
  SetDword("Custom", "IdType", 1);
  std::ofstream(root() / "NvVeinSP64.ini") << "[Config]\nFOTightCheck=2\n";
  // The argument is the module's path, not the ini file's: the file written above is found beside
  // it by swapping the extension.
  LoadProviderSettings(root() / "NvVeinSP64.dll");
  EXPECT_EQ(CaptureRetry(), 8u);
  EXPECT_EQ(FOTightCheck(), 2u);
  EXPECT_EQ(DefaultFormat().FormatType, kIdentity.formats[1].FormatType);
  EXPECT_TRUE(SettingsLoaded());
  ResetProviderSettings();
  EXPECT_FALSE(SettingsLoaded());

  // These reads work after the reset too, and the change from 0 to 1 shows up without another
  // load.
  EXPECT_EQ(ReadCaptureImage(), 0u);
  SetDword("Custom", "CaptureImage", 1);
  SetDword("Option", "DisplayPosition", 4);
  EXPECT_EQ(ReadCaptureImage(), 1u);
  EXPECT_EQ(ReadDisplayPosition(), 4u);
}

TEST_F(ProviderSettingsTest, TheSettingsFileLiesBesideTheModuleElseInTheModulesFolder) {
  EXPECT_EQ(SettingsFilePath("/opt/torven/NvVeinSP64.dll"), "/opt/torven/NvVeinSP64.ini");
  // A bare file name carries no folder, so the modules folder takes its place.
  EXPECT_EQ(SettingsFilePath("NvVeinSP.dll", kX86Identity), platform::ModulesFolder() / "NvVeinSP.ini");
}

}  // namespace
}  // namespace torven::veinprovider
