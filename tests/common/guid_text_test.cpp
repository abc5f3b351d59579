/*
 * Checks the conversion between GUIDs and text in both directions. Output is always braced and
 * upper case; input may be braced text in either case or a ProgId, which is resolved through its
 * CLSID key in the registry. The registry test therefore writes such a key first and then runs its
 * table against it.
 */
#include "common/guid_text/guid_text.h"

#include <gtest/gtest.h>

#include "platform/com/classes_root.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven {
namespace {

// MHubBaseModalityProvider's CLSID.
constexpr platform::Guid kBaseModalityProvider{
    0xBD85EE3E, 0xE819, 0x4430, {0x8C, 0x17, 0xDB, 0x3A, 0xB4, 0x94, 0x95, 0xFF}};

TEST(GuidTextTest, TextIsBracedUpperCase) {
  EXPECT_EQ(GuidToString(kBaseModalityProvider), u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}");
  EXPECT_EQ(GuidToString({}), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidTextTest, ClearAndCopy) {
  platform::Guid guid;
  CopyGuid(guid, kBaseModalityProvider);
  EXPECT_EQ(guid, kBaseModalityProvider);
  ClearGuid(guid);
  EXPECT_EQ(guid, platform::Guid{});
}

class GuidFromStringTest : public torven::testing::MachineRootTest {};

TEST_F(GuidFromStringTest, ReadsGuidTextOrARegisteredProgId) {
  platform::registry::SetMachineWriteAllowedForTesting(true);
  auto prog_id = com::CreateClassesRootKey(u"ModalHub.BaseModalityProvider.1\\CLSID");
  ASSERT_TRUE(prog_id.ok());
  ASSERT_TRUE(prog_id->SetString(u"", u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}").ok());
  // The override is needed only to write the key, so it is lifted before the lookups run.
  platform::registry::SetMachineWriteAllowedForTesting(std::nullopt);

  struct Case {
    const char16_t* text;
    com::HRESULT result;
  };
  const Case cases[] = {
      {u"{BD85EE3E-E819-4430-8C17-DB3AB49495FF}", com::S_OK},
      {u"{bd85ee3e-e819-4430-8c17-db3ab49495ff}", com::S_OK},
      {u"ModalHub.BaseModalityProvider.1", com::S_OK},
      {u"ModalHub.Unregistered.1", com::CO_E_CLASSSTRING},
      {u"BD85EE3E-E819-4430-8C17-DB3AB49495FF", com::CO_E_CLASSSTRING},
      {u"", com::CO_E_CLASSSTRING},
  };
  // A value that is neither zero nor the expected GUID, so a failed call that cleared the output
  // would be noticed too.
  constexpr platform::Guid kBefore{1, 2, 3, {}};
  for (const Case& c : cases) {
    platform::Guid guid = kBefore;
    EXPECT_EQ(GuidFromString(c.text, &guid), c.result);
    EXPECT_EQ(guid, c.result == com::S_OK ? kBaseModalityProvider : kBefore)
        << "the out GUID is written only on success";
  }
  platform::Guid guid{};
  // A null text is a pointer error, unlike the empty text above, which is merely not a valid class
  // string.
  EXPECT_EQ(GuidFromString(nullptr, &guid), com::E_POINTER);
}

}  // namespace
}  // namespace torven
