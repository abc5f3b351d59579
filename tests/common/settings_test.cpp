/*
 * Checks how settings are read from and written to the registry: which root is in force, how
 * stored bytes become texts, numbers and lists, and which error codes come back. The tests first
 * store raw values through the registry layer, then read them through Setting, ProviderSetting,
 * CFilterSetting or CRegKeyEx, so that malformed data can be tried too. A value below the suite
 * root decides between the two roots. Results are Win32 codes: 0 for success, 2 for a missing key
 * or value, 13 for invalid data and 234 for data that does not fit.
 */
#include "common/settings/setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/settings/reg_key_ex.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::MHub {
namespace {

namespace registry = platform::registry;
using platform::Win32Error;

// The root in force by default, and the key that holds the switch QvxInstalled.
constexpr std::u16string_view kSuiteRoot = u"Software\\NORTAVI SOFT\\TORVEN";
constexpr std::u16string_view kServerRoot = u"Software\\NortaviSolutions\\QUorvex";

// Gives a braced list a type, so that it can be stored in the case tables and passed to the
// comparison macros.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) { return bytes; }

class SettingTest : public torven::testing::MachineRootTest {
 protected:
  // The permission is overridden for the life of one test; the destructor takes the override back
  // so that it does not reach later tests.
  SettingTest() { registry::SetMachineWriteAllowedForTesting(true); }
  ~SettingTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Creates the key if it is missing, and some tests call it only for that. A failed ASSERT leaves
  // this helper, not the test that called it.
  static void Set(std::u16string_view path, std::u16string_view name, registry::ValueType type,
                  const std::vector<std::uint8_t>& data) {
    auto key = registry::Key::Create(registry::Hive::kLocalMachine, path, registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetValue(name, type, data).ok());
  }
  static void SetDword(std::u16string_view path, std::u16string_view name, std::uint32_t value) {
    // A DWORD is stored with its low byte first: 1 becomes 01 00 00 00.
    Set(path, name, registry::kRegDword,
        Bytes({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}));
  }
  static void SetText(std::u16string_view path, std::u16string_view name, std::u16string_view text,
                      registry::ValueType type = registry::kRegSz) {
    // The closing NUL is stored as part of the data, because a text without one is refused when
    // read. Tests that want such a text call Set instead.
    Set(path, name, type, registry::ToStringData(std::u16string(text) + u'\0'));
  }
};

// The switch counts as on when its value can be read into four bytes and any of them is nonzero,
// whatever its type. The bytes 0, 0, 1 switch it on, and so does the text "1", stored as 31 00 00
// 00. Eight bytes do not fit, so the value counts as off although its first byte is 1.
TEST_F(SettingTest, QvxInstalledSwitchesTheRoot) {
  struct Case {
    const char* what;
    std::optional<std::pair<registry::ValueType, std::vector<std::uint8_t>>> value;
    std::u16string_view root;
  };
  const Case cases[] = {
      {"absent", std::nullopt, kSuiteRoot},
      {"DWORD 0", {{registry::kRegDword, Bytes({0, 0, 0, 0})}}, kSuiteRoot},
      {"zero bytes", {{registry::kRegBinary, {}}}, kSuiteRoot},
      {"DWORD 1", {{registry::kRegDword, Bytes({1, 0, 0, 0})}}, kServerRoot},
      {"three bytes of any type", {{registry::kRegBinary, Bytes({0, 0, 1})}}, kServerRoot},
      {"text \"1\" (four bytes)", {{registry::kRegSz, registry::ToStringData(std::u16string(u"1\0", 2))}}, kServerRoot},
      {"eight bytes cannot be read", {{registry::kRegQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0})}}, kSuiteRoot},
  };
  EXPECT_EQ(Setting().GetKeyPath(), kSuiteRoot) << "no suite key at all";
  for (const Case& c : cases) {
    // Creates the key in the first round and opens the existing one in later rounds.
    auto key = registry::Key::Create(registry::Hive::kLocalMachine, kSuiteRoot, registry::Access::kAll);
    ASSERT_TRUE(key.ok());
    (void)key->DeleteValue(u"QvxInstalled");
    // The value of the round before has just been deleted, so each case starts without one.
    if (c.value) {
      ASSERT_TRUE(key->SetValue(u"QvxInstalled", c.value->first, c.value->second).ok());
    }
    EXPECT_EQ(Setting().GetKeyPath(), c.root) << c.what;
  }
}

// Different texts are stored at each place, so the text that comes back tells which key was read.
TEST_F(SettingTest, ValuesAndProviderKeysAreReadBelowTheRootInForce) {
  SetText(kSuiteRoot, u"PATH", u"/suite");
  SetText(kServerRoot, u"PATH", u"/server");
  SetText(std::u16string(kServerRoot) + u"\\Provider\\ModalHub.BaseModalityProvider", u"DEV_ADP", u"server adapter");
  SetText(std::u16string(kSuiteRoot) + u"\\Provider\\ModalHub.BaseModalityProvider", u"DEV_ADP", u"suite adapter");
  SetText(std::u16string(kSuiteRoot) + u"\\Provider", u"DEV_ADP", u"any provider");

  const Setting setting;
  const ProviderSetting provider(u"ModalHub.BaseModalityProvider");
  EXPECT_EQ(provider.GetKeyPath(), u"Software\\NORTAVI SOFT\\TORVEN\\Provider\\ModalHub.BaseModalityProvider");
  // Without a provider name the path ends at the Provider key itself.
  EXPECT_EQ(ProviderSetting(nullptr).GetKeyPath(), u"Software\\NORTAVI SOFT\\TORVEN\\Provider");
  std::u16string value;
  ASSERT_EQ(setting.GetStringValue(u"PATH", value), 0u);
  EXPECT_EQ(value, u"/suite");
  ASSERT_EQ(ProviderSetting(nullptr).GetStringValue(u"DEV_ADP", value), 0u);
  EXPECT_EQ(value, u"any provider");

  // The server product arrives: a new read sees it at once, the provider
  // object made before keeps its key.
  SetDword(kSuiteRoot, u"QvxInstalled", 1);
  ASSERT_EQ(setting.GetStringValue(u"PATH", value), 0u);
  EXPECT_EQ(value, u"/server");
  // The switch is on now, but this path was built in the constructor while it was off.
  ASSERT_EQ(provider.GetStringValue(u"DEV_ADP", value), 0u);
  EXPECT_EQ(value, u"suite adapter");
  ASSERT_EQ(ProviderSetting(u"ModalHub.BaseModalityProvider").GetStringValue(u"DEV_ADP", value), 0u);
  EXPECT_EQ(value, u"server adapter");

  EXPECT_EQ(ProviderSetting(u"ModalHub.Other").GetStringValue(u"DEV_ADP", value), 2u) << "no such key";
}

TEST_F(SettingTest, StringReads) {
  struct Case {
    const char* what;
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    Win32Error result;
    std::u16string_view text;
  };
  // Turns the units into bytes as they are and adds no closing NUL, unlike SetText.
  const auto text = [](std::u16string_view units) { return registry::ToStringData(units); };
  // The lengths are given so that the NULs count: u"a\0b\0" has four units, and only "a" is read.
  // Two units "ab" make a whole number of characters but lack the NUL, giving 13. Three bytes are
  // one and a half characters, giving 234.
  const Case cases[] = {
      {"text", registry::kRegSz, text(std::u16string(u"指静脈\0", 4)), 0, u"指静脈"},
      {"expandable, left unexpanded", registry::kRegExpandSz, text(std::u16string(u"%ROOT%\\x\0", 9)), 0, u"%ROOT%\\x"},
      {"ends at the first NUL", registry::kRegSz, text(std::u16string(u"a\0b\0", 4)), 0, u"a"},
      {"empty (no bytes)", registry::kRegSz, {}, 0, u""},
      {"no closing NUL", registry::kRegSz, text(u"ab"), 13, u""},
      {"odd size does not fit whole characters", registry::kRegSz, Bytes({'a', 0, 0}), 234, u""},
      {"another type", registry::kRegDword, Bytes({1, 0, 0, 0}), 13, u""},
  };
  for (const Case& c : cases) {
    Set(kSuiteRoot, u"Value", c.type, c.data);
    // Filled beforehand so that a successful read of no bytes must clear it. What it holds after a
    // failure is not checked.
    std::u16string value = u"before";
    EXPECT_EQ(Setting().GetStringValue(u"Value", value), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(value, c.text) << c.what;
    }
  }
  std::u16string value;
  EXPECT_EQ(Setting().GetStringValue(u"Missing", value), 2u);
}

// Both size and type matter. The text "1" fills exactly four bytes and fails for its type with 13;
// the QWORD has a wrong type too, but its size is reported, with 234.
TEST_F(SettingTest, DwordReads) {
  struct Case {
    const char* what;
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    Win32Error result;
  };
  const Case cases[] = {
      {"DWORD", registry::kRegDword, Bytes({0x78, 0x56, 0x34, 0x12}), 0},
      {"text", registry::kRegSz, registry::ToStringData(std::u16string(u"1\0", 2)), 13},
      {"eight-byte QWORD", registry::kRegQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0}), 234},
  };
  for (const Case& c : cases) {
    Set(kSuiteRoot, u"BEEP", c.type, c.data);
    std::uint32_t value = 0;
    EXPECT_EQ(Setting().GetDWORDValue(u"BEEP", value), c.result) << c.what;
    if (c.result == 0) {
      // Only one case succeeds, so the expected number is fixed: the bytes 78 56 34 12 read low
      // byte first.
      EXPECT_EQ(value, 0x12345678u);
    }
  }
  std::uint32_t value = 0;
  EXPECT_EQ(Setting().GetDWORDValue(u"Missing", value), 2u);
  // A missing key gives the same code as a missing value, so callers cannot tell them apart.
  EXPECT_EQ(ProviderSetting(u"NoSuch.Provider").GetDWORDValue(u"BEEP", value), 2u) << "no such key";
}

TEST_F(SettingTest, BinaryReads) {
  SetText(kSuiteRoot, u"Text", u"x");
  Set(kSuiteRoot, u"Empty", registry::kRegBinary, {});
  Set(kSuiteRoot, u"Bytes", registry::kRegBinary, Bytes({1, 2, 3, 4, 5}));
  CRegKeyEx key;
  SecureArray bytes;
  // Asked before Open, so the error concerns the key object and not the value.
  EXPECT_EQ(key.QueryBinaryValue(u"Bytes", bytes), platform::kErrorInvalidHandle) << "no key open";
  ASSERT_EQ(key.Open(registry::Hive::kLocalMachine, kSuiteRoot), 0u);
  ASSERT_EQ(key.QueryBinaryValue(u"Bytes", bytes), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetCount()), Bytes({1, 2, 3, 4, 5}));
  // The array still holds five bytes from the read before; a value without bytes must empty it.
  EXPECT_EQ(key.QueryBinaryValue(u"Empty", bytes), 0u);
  EXPECT_TRUE(bytes.IsEmpty());
  EXPECT_EQ(key.QueryBinaryValue(u"Text", bytes), 13u);
  EXPECT_EQ(key.QueryBinaryValue(u"Missing", bytes), 2u);
  EXPECT_EQ(key.Open(registry::Hive::kLocalMachine, u"Software\\Missing"), 2u);
}

TEST_F(SettingTest, MultiStringReadsCheckTheStoredForm) {
  struct Case {
    const char* what;
    registry::ValueType type;
    std::vector<std::uint8_t> data;
    platform::Win32Error error;
    std::vector<std::u16string> list;
  };
  const auto units = [](std::u16string_view text) { return registry::ToStringData(text); };
  // The list is read up to the first empty string or the end of the data, so the final empty
  // string may be missing. Each string needs its own NUL, though: a lone "a" gives 13. Five bytes
  // also give 13 here, where the read of a single text reports an odd size as 234.
  const Case cases[] = {
      {"two strings", registry::kRegMultiSz, units(std::u16string_view(u"a\0bc\0\0", 6)), 0, {u"a", u"bc"}},
      {"no final empty string", registry::kRegMultiSz, units(std::u16string_view(u"a\0b\0", 4)), 0, {u"a", u"b"}},
      {"stops at the first empty string", registry::kRegMultiSz, units(std::u16string_view(u"a\0\0b\0\0", 6)), 0, {u"a"}},
      {"no data", registry::kRegMultiSz, {}, 0, {}},
      {"odd length", registry::kRegMultiSz, Bytes({'a', 0, 0, 0, 0}), 13, {}},
      {"last string unterminated", registry::kRegMultiSz, units(u"a"), 13, {}},
      {"another type", registry::kRegSz, units(std::u16string_view(u"a\0", 2)), 13, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(kSuiteRoot, u"List", c.type, c.data);
    // Holds an entry already, because the strings read are appended to the list and do not replace
    // it. After an error the list must be just as before.
    std::vector<std::u16string> list{u"kept"};
    EXPECT_EQ(Setting().ReadMultiString(u"List", list), c.error);
    std::vector<std::u16string> expected{u"kept"};
    expected.insert(expected.end(), c.list.begin(), c.list.end());
    EXPECT_EQ(list, expected);
  }
}

// Values come in the order they were stored, subkeys in alphabetical order without regard to case.
// Zeta is made first and its capital would sort before a small "a" by code, yet alpha comes first.
TEST_F(SettingTest, EnumerationGivesNamesAndTextsInOrder) {
  SetText(kSuiteRoot, u"Second", u"two");
  Set(kSuiteRoot, u"Number", registry::kRegDword, Bytes({1, 0, 0, 0}));
  SetText(std::u16string(kSuiteRoot) + u"\\Zeta", u"x", u"");
  SetText(std::u16string(kSuiteRoot) + u"\\alpha", u"x", u"");
  CRegKeyEx key;
  ASSERT_EQ(key.Open(registry::Hive::kLocalMachine, kSuiteRoot), 0u);
  std::u16string name, data;
  registry::ValueType type = registry::kRegNone;
  EXPECT_EQ(key.EnumValue(0, name, data, &type), 0u);
  EXPECT_EQ(name, u"Second");
  EXPECT_EQ(data, u"two");
  EXPECT_EQ(key.EnumValue(1, name, data, &type), 0u);
  EXPECT_EQ(name, u"Number");
  // A value that is not text gives an empty text and still succeeds; the type tells the two apart.
  EXPECT_EQ(data, u"");
  EXPECT_EQ(type, registry::kRegDword);
  // The type pointer may be left out. Index 2 is one past the last value, which is how a caller's
  // loop ends.
  EXPECT_EQ(key.EnumValue(2, name, data), platform::kErrorNoMoreItems);
  EXPECT_EQ(key.EnumKey(0, name), 0u);
  EXPECT_EQ(name, u"alpha");
  EXPECT_EQ(key.EnumKey(1, name), 0u);
  EXPECT_EQ(name, u"Zeta");
  EXPECT_EQ(key.EnumKey(2, name), platform::kErrorNoMoreItems);
}

TEST_F(SettingTest, WritersWriteIntoExistingKeysOnly) {
  // The suite key does not exist yet: writing fails with 2 and does not create it.
  EXPECT_EQ(Setting().WriteDWORD(u"LOGON_MODE", 3), 2u);
  // Stores an unrelated value only to bring the key into being.
  SetText(kSuiteRoot, u"Existing", u"x");
  EXPECT_EQ(Setting().WriteDWORD(u"LOGON_MODE", 3), 0u);
  // A null text is refused with 13 and does not count as an empty one.
  EXPECT_EQ(Setting().WriteString(u"GUID", nullptr), 13u);
  EXPECT_EQ(Setting().WriteString(u"GUID", u"{g}"), 0u);
  std::u16string text;
  EXPECT_EQ(Setting().GetStringValue(u"GUID", text), 0u);
  EXPECT_EQ(text, u"{g}");
  std::uint32_t enable = 0;
  // The root exists by now, but the Filter key below it does not, so this write fails as well.
  EXPECT_EQ(CFilterSetting().SetEnable(1), 2u);
  SetText(std::u16string(kSuiteRoot) + u"\\Filter", u"x", u"");
  EXPECT_EQ(CFilterSetting().SetEnable(1), 0u);
  EXPECT_EQ(CFilterSetting().GetEnable(enable), 0u);
  EXPECT_EQ(enable, 1u);
}

}  // namespace
}  // namespace torven::MHub
