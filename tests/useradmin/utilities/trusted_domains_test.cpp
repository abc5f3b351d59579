// Trusted domains by DOMAIN_LIST_FLAG and name form, and the logon-to list
// built from them (the computer's entry stays when trusts cannot be read).
#include "useradmin/utilities/trusted_domains.h"

#include <gtest/gtest.h>

#include "platform/accounts.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_controls.h"
#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;
using Names = std::vector<std::u16string>;

// Holds DOMAIN_LIST_FLAG. The fixture creates it empty, so a test starts with the flag unset.
constexpr std::u16string_view kTorvenKey = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN";
constexpr std::u16string_view kComputerNameKey = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

class TrustedDomainsTest : public fixture::UtilitiesTest {
 protected:
  // The base SetUp comes first because it grants the write permission that SetText and MakeKey
  // need. The fixed computer name makes the list's first entry predictable.
  void SetUp() override {
    UtilitiesTest::SetUp();
    SetText(kComputerNameKey, u"ComputerName", u"WS01");
    MakeKey(kTorvenKey);
  }
  void TearDown() override {
    // Clears a trust failure that a test may have left pending; the base TearDown does not know of
    // it.
    platform::FailDomainTrustsForTesting(std::nullopt);
    UtilitiesTest::TearDown();
  }
  // NEAR (flags 1), FAR (flags 2) and OUTER (flags 64, a kind no valid
  // DOMAIN_LIST_FLAG names); the machine lists them by name.
  static void AddTrusts() {
    ASSERT_TRUE(platform::AddDomainTrust({u"NEAR", u"near.example", 1}).ok());
    ASSERT_TRUE(platform::AddDomainTrust({u"FAR", u"far.example", 2}).ok());
    ASSERT_TRUE(platform::AddDomainTrust({u"OUTER", u"outer.example", 64}).ok());
  }
  // Starts from a list with an old entry, so each comparison also shows that EnumTrustedDomains
  // replaces the contents, and leaves the list empty when it fails.
  static Names Domains(std::uint32_t form, platform::Win32Error expected = 0) {
    Names names = {u"stale"};
    EXPECT_EQ(EnumTrustedDomains(names, form), expected);
    return names;
  }
};

TEST_F(TrustedDomainsTest, TheListFlagChoosesTheKindsAndAnInvalidOneMeansAll) {
  AddTrusts();
  struct Case {
    const char* name;
    std::optional<std::uint32_t> flag;  // nullopt: not set
    Names netbios;
  };
  // Valid flags run from 1 to 63, six bits. 65 is 64 + 1: it contains the bit of NEAR but is out
  // of range, so it counts as invalid and gives FAR and NEAR, not NEAR alone. OUTER never appears,
  // as 64 has no bit in common with 63. The unset case must come first, because the later cases
  // leave the value in place.
  const Case cases[] = {
      {"unset", std::nullopt, {u"FAR", u"NEAR"}}, {"1", 1, {u"NEAR"}},
      {"2", 2, {u"FAR"}},                         {"63", 63, {u"FAR", u"NEAR"}},
      {"0", 0, {u"FAR", u"NEAR"}},                {"64", 64, {u"FAR", u"NEAR"}},
      {"65", 65, {u"FAR", u"NEAR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.flag) SetDword(kTorvenKey, u"DOMAIN_LIST_FLAG", *c.flag);
    EXPECT_EQ(Domains(kDomainNameNetbios), c.netbios);
  }
  // The text "1" would pick NEAR alone if it were converted; as it is not a DWORD, it counts as no
  // valid flag.
  SetText(kTorvenKey, u"DOMAIN_LIST_FLAG", u"1");  // not a DWORD
  EXPECT_EQ(Domains(kDomainNameNetbios), (Names{u"FAR", u"NEAR"}));
  EXPECT_EQ(Domains(kDomainNameDns), (Names{u"far.example", u"near.example"}));
}

TEST_F(TrustedDomainsTest, ADomainWithoutADnsNameEndsTheDnsForm) {
  AddTrusts();
  // OLDNT has the kind of NEAR but no DNS name, and sorts after FAR and NEAR.
  ASSERT_TRUE(platform::AddDomainTrust({u"OLDNT", std::nullopt, 1}).ok());
  EXPECT_EQ(Domains(kDomainNameNetbios), (Names{u"FAR", u"NEAR", u"OLDNT"}));
  // The two names found before OLDNT are dropped as well: the caller gets error 1209 and an empty
  // list, never part of one.
  EXPECT_EQ(Domains(kDomainNameDns, 1209), Names{});
}

TEST_F(TrustedDomainsTest, TheTrustsErrorIsReported) {
  EXPECT_EQ(Domains(kDomainNameNetbios, platform::kErrorNoSuchDomain), Names{});  // a stand-alone machine
  AddTrusts();
  // Makes the next read of the trusts fail with 1722, although trusts exist by now.
  platform::FailDomainTrustsForTesting(1, 1722);
  EXPECT_EQ(Domains(kDomainNameNetbios, 1722), Names{});
}

// Adds a dialog with the logon-to combo box. The box starts with the item "earlier", which tells a
// refilled list from an untouched one: it goes on success and stays on failure.
class LogonToListTest : public TrustedDomainsTest {
 protected:
  void SetUp() override {
    TrustedDomainsTest::SetUp();
    auto dialog = ui::CreateWindow({std::u16string(ui::kStaticClass), u"dialog", ui::kWsPopup, 0, {0, 0, 300, 200}});
    ASSERT_TRUE(dialog);
    // Only the dialog is owned; combo_ is a plain handle to its child. The child has the control
    // id that FillLogonToList looks for.
    dialog_ = ui::OwnedWindow(*dialog);
    auto combo = ui::CreateWindow({std::u16string(ui::kComboBoxClass), u"", ui::kWsChild | ui::kCbsDropDownList, 0,
                                   {10, 10, 200, 30}, *dialog, 0, kLogonToListControl});
    ASSERT_TRUE(combo);
    combo_ = *combo;
    const std::u16string earlier = u"earlier";
    ui::SendMessage(combo_, ui::kCbAddString, 0, reinterpret_cast<ui::LParam>(earlier.c_str()));
  }
  // Reads the texts in list order, so the comparisons check the order too. Without a list it
  // records a failure and returns no names.
  Names Items() const {
    Names names;
    const auto list = ui::ListOf(combo_);
    EXPECT_TRUE(list);
    if (list) {
      for (const ui::ListItem& item : list->items) names.push_back(item.text);
    }
    return names;
  }

  ui::OwnedWindow dialog_;
  ui::WindowHandle combo_ = 0;
};

TEST_F(LogonToListTest, TheComputerComesFirstWithItsSuffixThenTheDomains) {
  AddTrusts();
  ASSERT_TRUE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameNetbios, true));
  // The suffix follows the computer's name with no space. It is a string resource, which is why
  // the fixture keeps the satellite loaded.
  EXPECT_EQ(Items(), (Names{u"WS01(このコンピューター)", u"FAR", u"NEAR"}));
  // The second fill replaces the first: the computer's entry is gone and no domain appears twice.
  ASSERT_TRUE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameDns, false));
  EXPECT_EQ(Items(), (Names{u"far.example", u"near.example"}));
}

TEST_F(LogonToListTest, AMachineWithoutTrustsKeepsItsComputerEntry) {
  // Reading the trusts gives an error here, yet the fill counts as done. A user can still log on
  // to the computer itself when the domains are unknown.
  ASSERT_TRUE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameNetbios, true));
  EXPECT_EQ(Items(), Names{u"WS01(このコンピューター)"});
  AddTrusts();
  platform::FailDomainTrustsForTesting(1, 1722);
  ASSERT_TRUE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameNetbios, true));
  EXPECT_EQ(Items(), Names{u"WS01(このコンピューター)"});
}

TEST_F(LogonToListTest, NoListAndNoComputerNameLeaveItUntouched) {
  AddTrusts();
  // Error 8 is set for one read of the name. The name is read before the list is emptied, so the
  // failed fill keeps "earlier".
  platform::FailComputerNameForTesting(1, 8);
  EXPECT_FALSE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameNetbios, true));
  EXPECT_EQ(Items(), Names{u"earlier"});
  // Passes the combo box as if it were the dialog; it has no child with the expected id, so there
  // is nothing to fill.
  EXPECT_FALSE(FillLogonToList(combo_, kIdsThisComputerSuffix, kDomainNameNetbios, true));  // no control 1024
  EXPECT_EQ(Items(), Names{u"earlier"});
  // Without the computer's entry its name is not needed.
  platform::FailComputerNameForTesting(1, 8);
  ASSERT_TRUE(FillLogonToList(dialog_.Get(), kIdsThisComputerSuffix, kDomainNameNetbios, false));
  EXPECT_EQ(Items(), (Names{u"FAR", u"NEAR"}));
  std::u16string name;
  // This read also uses up the failure, which TearDown does not clear.
  EXPECT_EQ(GetComputerNameText(name), 8u);  // the failure was still pending
}

}  // namespace
}  // namespace torven::useradmin
