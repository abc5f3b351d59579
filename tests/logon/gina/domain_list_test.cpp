/*
 * Tests how the domain drop-down is filled from the trusts and how the chosen domain and
 * Winlogon's cache are read back. The fixture supplies the machine's names and a list box kept in
 * a vector, so each test sets up the machine, fills the box and compares its rows.
 */
#include "logon/gina/domain_list.h"

#include <gtest/gtest.h>

#include "tests/logon/gina/domain_list_fixture.h"

namespace torven::gina {
namespace {

TEST_F(DomainListTest, AWorkgroupComputerListsItselfAloneAndReadsBackItsBareName) {
  ASSERT_TRUE(FillDomainListFromTrusts(box, lists));
  ASSERT_EQ(box.Texts(), std::vector<std::u16string>{kComputerEntry});
  EXPECT_EQ(box.entries[0].data, 0u);
  box.SelectFirst();
  EXPECT_EQ(GetSelectedDomain(box), u"PC01");
  box.selected = -1;
  EXPECT_EQ(GetSelectedDomain(box), u"");
}

TEST_F(DomainListTest, AMemberListsItsTrustsWithTheirPositionsAndSkipsNamesTheListRefuses) {
  JoinDomain();
  box.refused = u"EAST";
  ASSERT_TRUE(FillDomainListFromTrusts(box, lists));
  EXPECT_EQ(box.Texts(), (std::vector<std::u16string>{kComputerEntry, u"CORP", u"WEST"}));
  // WEST carries 2, its zero-based place in CORP, EAST, WEST. Refusing EAST leaves a gap but does
  // not end the fill.
  EXPECT_EQ(box.entries[2].data, 2u);
  box.selected = 2;
  EXPECT_EQ(GetSelectedDomain(box), u"WEST");
}

TEST_F(DomainListTest, AFailedFillLeavesTheListAlone) {
  JoinDomain();
  box.Add(u"kept", 0);
  platform::FailDomainTrustsForTesting(platform::kErrorNoSuchDomain);
  EXPECT_FALSE(FillDomainListFromTrusts(box, lists));
  // The trusts work again from here, so the second fill can fail only on the computer name.
  platform::FailDomainTrustsForTesting(std::nullopt);
  platform::FailComputerNameForTesting(1, platform::kErrorInvalidParameter);
  EXPECT_FALSE(FillDomainListFromTrusts(box, lists));
  EXPECT_EQ(box.Texts(), std::vector<std::u16string>{u"kept"});
}

TEST_F(DomainListTest, TheCacheGivesItsValueNamesOrItsNonEmptyTexts) {
  JoinDomain();
  std::vector<std::u16string> names;
  ASSERT_EQ(ReadDomainCache(names, DomainCacheKind::kValueNames), 0u);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"WEST", u"CORP"}));
  // CORP's value has an empty text and drops out. The same vector is passed again, so its earlier
  // names must be replaced, not added to.
  ASSERT_EQ(ReadDomainCache(names, DomainCacheKind::kValueData), 0u);
  EXPECT_EQ(names, std::vector<std::u16string>{u"west.example"});
}

}  // namespace
}  // namespace torven::gina
