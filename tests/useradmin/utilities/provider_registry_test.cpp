// The provider registry readers: a provider entry's Path as the module in
// use, the relay's own entry behind "RemoteSensorServer.dll", and what a
// Path that cannot be used gives; the provider's generation.
#include "useradmin/utilities/provider_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/evaluation/evaluation_code.h"
#include "tests/useradmin/utilities/utilities_fixture.h"

namespace torven::useradmin {
namespace {

namespace registry = platform::registry;

// The key of the provider's ordinary entry. It ends in the same identifier as the relay's entry
// below, so one UUID leads the reader to either.
constexpr std::u16string_view kX64Entry = u"Software\\NORTAVI\\BioAPI\\BSP\\{e41a9357-67df-44d5-80e3-64935d21b642}";
constexpr std::u16string_view kX64RelayEntry =
    u"Software\\NORTAVI\\BioAPI\\RBSP\\NvRBSP\\{e41a9357-67df-44d5-80e3-64935d21b642}";

class ProviderRegistryTest : public fixture::UtilitiesTest {};

// Gives the raw bytes of a string value: UTF-16, low byte first, with the terminator. "A" becomes
// 41 00 00 00. Raw bytes let a case store the same content under a type that is not text.
std::vector<std::uint8_t> TextBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : std::u16string(text) + u'\0') {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
  }
  return bytes;
}

// Each case sets up both entries from scratch, because the keys outlive a round of the loop.
TEST_F(ProviderRegistryTest, TheModulePathIsTheEntrysOrTheRelaysEntrys) {
  const std::u16string longest(259, u'p');
  struct Case {
    const char* name;
    std::optional<registry::ValueType> type;  // none: no Path
    std::u16string path;
    std::optional<std::u16string> relay_path;  // none: no relay entry
    std::u16string expected;
  };
  // 259 characters and the terminator make 260 units, the length of MAX_PATH, and are accepted;
  // one more gives an empty result, not a shortened path. The relay is recognised by file name,
  // with or without a directory before it, and its own entry has the same length limit.
  const Case cases[] = {
      {"a module of its own", registry::kRegSz, u"NvVeinSP64.dll", std::nullopt, u"NvVeinSP64.dll"},
      {"259 characters", registry::kRegSz, longest, std::nullopt, longest},
      {"260 characters", registry::kRegSz, longest + u"p", std::nullopt, u""},
      {"not text", registry::kRegBinary, u"NvVeinSP64.dll", std::nullopt, u""},
      {"no Path", std::nullopt, u"", std::nullopt, u""},
      {"the relay", registry::kRegSz, u"C:\\Windows\\RemoteSensorServer.dll", u"NvVeinSP64.dll", u"NvVeinSP64.dll"},
      {"the relay without an entry of its own", registry::kRegSz, u"RemoteSensorServer.dll", std::nullopt, u""},
      {"the relay's entry too long", registry::kRegSz, u"RemoteSensorServer.dll", longest + u"p", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key must exist before it is opened, since the result of Open is dereferenced unchecked.
    // The delete's own result is ignored: in the first round there is no Path yet.
    MakeKey(kX64Entry);
    (void)registry::Key::Open(registry::Hive::kLocalMachine, kX64Entry, registry::Access::kAll)->DeleteValue(u"Path");
    if (c.type) SetRaw(kX64Entry, u"Path", *c.type, TextBytes(c.path));
    MakeKey(kX64RelayEntry);
    // The relay's key was made just above so that its parent exists and this delete succeeds in
    // the first round too. SetText then creates it again only for the cases that want a relay
    // entry.
    ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, u"Software\\NORTAVI\\BioAPI\\RBSP\\NvRBSP",
                                    registry::Access::kAll)
                    ->DeleteKey(u"{e41a9357-67df-44d5-80e3-64935d21b642}")
                    .ok());
    if (c.relay_path) SetText(kX64RelayEntry, u"Path", *c.relay_path);
    EXPECT_EQ(GetProviderModulePath(kVeinBspX64Uuid), c.expected);
  }
}

TEST_F(ProviderRegistryTest, OnlyTheX86ProviderIsOfTheFirstGeneration) {
  // Stands for a provider that is neither of the two known ones; it gets the second generation, so
  // only the x86 UUID is singled out.
  const BioAPI_UUID other = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(GetProviderGeneration(kVeinBspX86Uuid), kProviderGenerationFirst);
  EXPECT_EQ(GetProviderGeneration(kVeinBspX64Uuid), kProviderGenerationSecond);
  EXPECT_EQ(GetProviderGeneration(other), kProviderGenerationSecond);
}

}  // namespace
}  // namespace torven::useradmin
