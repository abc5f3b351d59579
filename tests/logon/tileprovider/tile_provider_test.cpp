// The provider as LogonUI meets it: the filter, the scenarios it serves,
// its tiles by enabled mode, descriptors, the hot key and its release.
#include <gtest/gtest.h>

#include "logon/tileprovider/provider_ids.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/com/task_memory.h"
#include "platform/session.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/window.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"

namespace torven {
namespace {

namespace ui = platform::ui;
using testing::kWinlogonKey;

constexpr std::uint32_t kCtrlAlt = ui::kModControl | ui::kModAlt;
constexpr std::uint32_t kKeyQ = 0x51;

class ProviderTest : public testing::TileProviderTest {
 protected:
  // The label is copied out first, because the descriptor and its label are two separate
  // task-memory blocks and both are freed here.
  std::u16string LabelOf(com::DWORD field) {
    com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptor = nullptr;
    if (provider_->GetFieldDescriptorAt(field, &descriptor) != com::S_OK) return u"<failed>";
    std::u16string label(descriptor->pszLabel);
    com::CoTaskMemFree(descriptor->pszLabel);
    com::CoTaskMemFree(descriptor);
    return label;
  }
  // Presses Ctrl+Alt+Q and waits for the provider's notice.
  void PressEmergencyKeys() {
    // Read before the press, since the notice comes from another thread and may arrive before the
    // wait starts. With 2 notices so far, the wait is for the third.
    const int before = provider_events_->changes();
    ASSERT_TRUE(ui::PressHotKey(kCtrlAlt, kKeyQ));
    provider_events_->AwaitChanges(before + 1);
  }
};

TEST_F(ProviderTest, FilterOffersOneSideByGinaDllSessionAndEmergencyKey) {
  constexpr com::BOOL kGiven = 5;  // what LogonUI passed in, to see it left alone
  struct Case {
    const char* what;
    bool remote;
    std::optional<std::uint32_t> remote_auth;
    std::optional<std::u16string> gina_dll;
    com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario;
    std::uint32_t emkey_used;
    com::BOOL ours;
    com::BOOL others;
  };
  const Case cases[] = {
      {"GinaDLL named", false, {}, u"ClassicLogonShim.dll", com::CPUS_LOGON, 0, 1, 0},
      {"no GinaDLL", false, {}, std::nullopt, com::CPUS_LOGON, 0, 0, 1},
      {"empty GinaDLL", false, {}, u"", com::CPUS_LOGON, 0, 0, 1},
      {"change password", false, {}, u"ClassicLogonShim.dll", com::CPUS_CHANGE_PASSWORD, 0, 1, 0},
      {"credui left alone", false, {}, u"ClassicLogonShim.dll", com::CPUS_CREDUI, 0, kGiven, kGiven},
      {"remote without REMOTE_AUTH", true, {}, u"ClassicLogonShim.dll", com::CPUS_LOGON, 0, 0, 1},
      {"remote, REMOTE_AUTH 0", true, 0, u"ClassicLogonShim.dll", com::CPUS_CREDUI, 0, 0, 1},
      {"remote, REMOTE_AUTH 1", true, 1, u"ClassicLogonShim.dll", com::CPUS_LOGON, 0, 1, 0},
      {"remote, REMOTE_AUTH 1, no GinaDLL", true, 1, std::nullopt, com::CPUS_LOGON, 0, 0, 1},
      {"unlock after emergency key", false, {}, u"ClassicLogonShim.dll", com::CPUS_UNLOCK_WORKSTATION, 1, 0, 1},
      {"logon after emergency key", false, {}, u"ClassicLogonShim.dll", com::CPUS_LOGON, 1, 1, 0},
      {"remote unlock after emergency key", true, 1, u"ClassicLogonShim.dll", com::CPUS_UNLOCK_WORKSTATION, 1, 1, 0},
  };
  // One provider answers all the rows, so each row must see the session and registry values set
  // just before its own Filter call.
  MakeProvider();
  com::ComPtr<com::ICredentialProviderFilter> filter;
  ASSERT_EQ(provider_.As(&filter), com::S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::ScopedSession session(c.remote ? 2 : platform::kConsoleSessionId);
    if (c.remote_auth) {
      SetDword(testing::kSuiteRoot, u"REMOTE_AUTH", *c.remote_auth);
    } else {
      // Rows that give no REMOTE_AUTH store 7, a value other than 0 and 1, which also overwrites
      // what the row before left. The remote row of this kind expects the same answer as
      // REMOTE_AUTH 0.
      SetDword(testing::kSuiteRoot, u"REMOTE_AUTH", 7);
    }
    if (c.gina_dll) {
      SetText(kWinlogonKey, u"GinaDLL", *c.gina_dll);
    } else {
      // Written first so that DeleteValue finds a value to delete, whatever the previous row left
      // behind.
      SetText(kWinlogonKey, u"GinaDLL", u"x");
      auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kWinlogonKey,
                                               platform::registry::Access::kAll);
      ASSERT_TRUE(key.ok());
      ASSERT_TRUE(key->DeleteValue(u"GinaDLL").ok());
    }
    SetDword(testing::kGinaKey, u"EMKEY_USED", c.emkey_used);
    com::GUID providers[] = {com::CLSID_PasswordCredentialProvider, logon::kClsidLogonTileProvider,
                             logon::kClsidLogonTileProvider2};
    // Starting from 5, neither 0 nor 1, shows whether Filter wrote an entry. "GinaDLL named" ends
    // as 0, 1, 0, "no GinaDLL" as 1, 0, 1, and the local credui row stays 5, 5, 5.
    com::BOOL allow[] = {kGiven, kGiven, kGiven};
    EXPECT_EQ(filter->Filter(c.scenario, 0, providers, allow, 3), com::S_OK);
    EXPECT_EQ(allow[1], c.ours);
    EXPECT_EQ(allow[0], c.others);
    EXPECT_EQ(allow[2], c.others);  // the second class id is not this provider's entry
  }
  EXPECT_EQ(filter->UpdateRemoteCredential(nullptr, nullptr), com::E_NOTIMPL);
}

TEST_F(ProviderTest, ServesLogonAndUnlockOnceAPerProcessAndNothingElse) {
  MakeProvider();
  // The refused scenarios come first to show that they do not use up the one set-up a process
  // gets: the logon after them still has its three tiles.
  EXPECT_EQ(provider_->SetUsageScenario(com::CPUS_CREDUI, 0), com::E_INVALIDARG);
  EXPECT_EQ(provider_->SetUsageScenario(com::CPUS_PLAP, 0), com::E_INVALIDARG);
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  EXPECT_EQ(Count().count, 3u);
  EXPECT_EQ(password_provider_->scenario, com::CPUS_LOGON);

  // A second provider in the same process gets no tiles.
  com::ComPtr<com::ICredentialProvider> first = provider_;
  // Only the fixture's reference goes here. `first` keeps the earlier provider alive while the
  // second one is set up.
  provider_.Reset();
  MakeProvider();
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  EXPECT_EQ(Count().count, 0u);
  com::ComPtr<com::ICredentialProviderCredential> none;
  EXPECT_EQ(provider_->GetCredentialAt(0, none.Receive()), com::E_INVALIDARG);
}

TEST_F(ProviderTest, OwnTilesAreTheEnabledModesWithTheLastModeAsDefault) {
  struct Case {
    std::uint32_t modes;
    std::optional<std::int32_t> last_mode;
    std::vector<std::u16string> captions;  // of the tiles in order
    com::DWORD default_index;
  };
  // The default is a position among the shown tiles, not a mode number. With modes 0x5 the tiles
  // are modes 0 and 2, so last mode 2 gives index 1, while last mode 1 has no tile and gives no
  // default.
  const Case cases[] = {
      {0x2, std::nullopt, {Str(1104)}, com::CREDENTIAL_PROVIDER_NO_DEFAULT},
      {0x7, 2, {Str(1103), Str(1104), Str(1105)}, 2},
      {0x5, 2, {Str(1103), Str(1105)}, 1},
      {0x5, 1, {Str(1103), Str(1105)}, com::CREDENTIAL_PROVIDER_NO_DEFAULT},  // a disabled mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    // Each row needs a new provider, and without this call the second row's provider would count 0
    // tiles.
    LogonTileProvider::ForgetProcessSetUp();
    provider_.Reset();
    EnableModes(c.modes);
    // Nothing removes LAST_LOGON_MODE between rows, so the row without a last mode has to stay
    // first in the table.
    if (c.last_mode) SetDword(testing::kGinaKey, u"LAST_LOGON_MODE", static_cast<std::uint32_t>(*c.last_mode));
    ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
    const testing::CredentialCount count = Count();
    // Asserted rather than expected, because the loop below indexes captions by the provider's
    // count.
    ASSERT_EQ(count.count, c.captions.size());
    EXPECT_EQ(count.default_index, c.default_index);
    EXPECT_EQ(count.auto_logon, 0);
    for (com::DWORD index = 0; index < count.count; ++index) EXPECT_EQ(StringOf(*Tile(index).get(), 1), c.captions[index]);
    com::ComPtr<com::ICredentialProviderCredential> beyond;
    EXPECT_EQ(provider_->GetCredentialAt(count.count, beyond.Receive()), com::E_INVALIDARG);
    EXPECT_EQ(provider_->GetCredentialAt(0, nullptr), com::E_INVALIDARG);
  }
}

TEST_F(ProviderTest, DescriptorsCarryTheScreenLabelsAndRefuseBadArguments) {
  // The stored ACCOUNT text becomes the label of field 4. Field 5 has no stored text here and
  // shows string 1102.
  SetText(std::u16string(testing::kGinaKey) + u"\\SCREEN\\LOGON\\CTRL", u"ACCOUNT", u"社員番号");
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  com::DWORD count = 0;
  ASSERT_EQ(provider_->GetFieldDescriptorCount(&count), com::S_OK);
  EXPECT_EQ(count, 13u);
  EXPECT_EQ(LabelOf(0), u"Image");
  EXPECT_EQ(LabelOf(4), u"社員番号");
  EXPECT_EQ(LabelOf(5), Str(1102));
  EXPECT_EQ(LabelOf(9), Str(1112));
  EXPECT_EQ(LabelOf(12), u"Dummy");
  com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* descriptor = nullptr;
  // With 13 fields the last valid index is 12, so 13 is the first one refused.
  EXPECT_EQ(provider_->GetFieldDescriptorAt(13, &descriptor), com::E_INVALIDARG);
  EXPECT_EQ(provider_->GetFieldDescriptorAt(4, nullptr), com::E_INVALIDARG);
  EXPECT_EQ(provider_->GetFieldDescriptorCount(nullptr), com::E_INVALIDARG);

  // The emergency tile shows the default labels.
  PressEmergencyKeys();
  // This count takes up the emergency tile. A second count before the label is read would bring
  // the own tiles back, and their stored label with them.
  ASSERT_EQ(Count().count, 1u);
  EXPECT_EQ(LabelOf(4), Str(1101));
}

TEST_F(ProviderTest, CtrlAltQShowsTheEmergencyTileUntilLogonUiCountsAgain) {
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  ASSERT_EQ(Count().count, 3u);
  PressEmergencyKeys();
  EXPECT_EQ(impl_->tile_mode(), TileMode::Emergency);
  // The first count after the notice reports the emergency tile alone and keeps the mode. It is
  // the next count, further down, that returns to Normal, so the checks on this tile must all come
  // between the two.
  const testing::CredentialCount count = Count();
  EXPECT_EQ(count.count, 1u);
  EXPECT_EQ(count.default_index, 0u);
  auto tile = Tile(0);
  EXPECT_EQ(StringOf(*tile.get(), 1), Str(1106));
  EXPECT_EQ(StringOf(*tile.get(), 2), Str(1210));
  EXPECT_EQ(StringOf(*tile.get(), 3), Str(1211));
  // The texts tell how to submit and how to go back, not the caption again.
  EXPECT_NE(Str(1210).find(u"矢印ボタンを押して"), std::u16string::npos);
  EXPECT_NE(Str(1211).find(u"何も入力せずに矢印ボタンを押すと"), std::u16string::npos);
  EXPECT_NE(Str(1211).find(u"前の画面に戻ります"), std::u16string::npos);
  com::ComPtr<com::ICredentialProviderCredential> second;
  EXPECT_EQ(provider_->GetCredentialAt(1, second.Receive()), com::E_INVALIDARG);

  // A count LogonUI asks for by itself brings the own tiles back.
  EXPECT_EQ(Count().count, 3u);
  EXPECT_EQ(impl_->tile_mode(), TileMode::Normal);
}

// LogonUI may keep a tile past the provider: the provider still goes, with
// its threads and its chord, and the tile no longer reaches it.
TEST_F(ProviderTest, ReleasedProviderLeavesNoThreadChordOrCycle) {
  SetDword(testing::kGinaKey, u"AUTO_AUTH_ENABLE", 1);
  ASSERT_EQ(SetUp(com::CPUS_UNLOCK_WORKSTATION), com::S_OK);
  auto tile = Tile(0);
  ASSERT_TRUE(tile);
  // The same modifiers with another key find no taker, so the provider holds its one chord and not
  // the whole modifier pair.
  EXPECT_FALSE(ui::PressHotKey(kCtrlAlt, 0x52));
  // Taken while both the provider and the tile are held. The count must fall on Reset although the
  // tile stays, which fails if the tile keeps a counted reference to its provider.
  const long objects_with_provider = com::this_module_lock_count.load();
  provider_.Reset();
  EXPECT_LT(com::this_module_lock_count.load(), objects_with_provider);

  ui::WindowSpec spec;
  spec.class_name = u"Chord";
  auto window = ui::CreateWindow(spec);
  ASSERT_TRUE(window.ok());
  const ui::OwnedWindow owned(*window);
  // A chord can belong to one registration at a time, so this succeeds only if the provider gave
  // up Ctrl+Alt+Q when it was released.
  EXPECT_TRUE(ui::RegisterHotKey(*window, 1, kCtrlAlt, kKeyQ).ok());

  // Starts at 1 so that the 0 below proves the tile writes its output even when it fails with
  // E_UNEXPECTED.
  com::BOOL auto_logon = 1;
  EXPECT_EQ(tile->SetSelected(&auto_logon), com::E_UNEXPECTED);
  EXPECT_EQ(auto_logon, 0);
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  EXPECT_EQ(out.hr, com::E_UNEXPECTED);
}

}  // namespace
}  // namespace torven
