#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "include/modalhub/modalhub_libraries.h"
#include "platform/text.h"

namespace torven::modalhub {
namespace {

using com::MemberKind;

// What late binding relies on in every table: a member per DISPID and
// kind along the whole base chain, a result only where a last [out]
// parameter carries it, a thunk for each member.
TEST(ModalHubInterfacesTest, EveryLibraryTableIsConsistent) {
  for (const com::TypeLibraryInfo* library : {&kModalHubLib, &kVeinModalityLib, &kLocalAuthStoreLib}) {
    for (const com::InterfaceInfo* info : library->interfaces) {
      SCOPED_TRACE(platform::text::Utf16ToUtf8Lossy(info->name));
      std::set<std::pair<com::DISPID, MemberKind>> seen;
      for (const com::InterfaceInfo* at = info; at != nullptr; at = at->base) {
        for (const com::MemberInfo& member : at->members) {
          EXPECT_TRUE(seen.emplace(member.id, member.kind).second) << platform::text::Utf16ToUtf8Lossy(member.name);
          EXPECT_NE(member.thunk, nullptr);
          if (member.retval) {
            ASSERT_FALSE(member.params.empty());
            EXPECT_TRUE(member.params.back().out);
          }
          if (member.kind == MemberKind::kPropertyPut) {
            EXPECT_EQ(member.params.size(), 1u);
          }
        }
      }
    }
  }
}

TEST(ModalHubInterfacesTest, LibrariesDeclareTheirInterfacesAndSharedOnesKeepTheirIids) {
  EXPECT_EQ(kModalHubLib.interfaces.size(), 16u);
  EXPECT_EQ(kVeinModalityLib.interfaces.size(), 14u);
  EXPECT_EQ(kLocalAuthStoreLib.interfaces.size(), 4u);
  // Same IIDs in the libraries that declare an interface again.
  EXPECT_EQ(kVeinModalityLib.interfaces[6], &IMHubVersionDescription::kInfo);
  EXPECT_EQ(kLocalAuthStoreLib.interfaces[2], &IMHubVersionDescription::kInfo);
}

TEST(ModalHubInterfacesTest, MembersSitWhereTheContractPutsThem) {
  // A few positions other deliverables bind to: the modality provider's
  // sixteen members end with ShowAuthStatus (DISPID 31), the adapter's
  // twelve follow IMHubProvider's four.
  const auto& provider = IMHubModalityProviderDescription::kInfo.members;
  ASSERT_EQ(provider.size(), 16u);
  EXPECT_EQ(provider[7].name, u"GetVxMasterData");
  EXPECT_EQ(provider[7].id, 11);
  EXPECT_EQ(provider[15].id, 31);
  EXPECT_EQ(provider[15].kind, MemberKind::kPropertyPut);
  const auto& adapter = IMHubDeviceAdapterDescription::kInfo;
  ASSERT_EQ(adapter.members.size(), 12u);
  EXPECT_EQ(adapter.base, &IMHubProviderDescription::kInfo);
  EXPECT_EQ(adapter.members[1].name, u"GetCredentialEx");
  EXPECT_FALSE(adapter.members[1].retval);
  const auto& collection = IMHubDispatchCollectionDescription::kInfo.members;
  EXPECT_EQ(collection[1].id, com::DISPID_VALUE);
  EXPECT_EQ(collection[2].name, u"_NewEnum");
  EXPECT_EQ(collection[2].id, com::DISPID_NEWENUM);
  EXPECT_EQ(collection[2].params[0].vt, com::VT_UNKNOWN);
}

}  // namespace
}  // namespace torven::modalhub
