// LogonTileProvider.dll end to end, driven as LogonUI drives it: installed
// from its .reg file beside the Windows password provider, created by class
// id, its serializations handed to the LSA. A finger (the scripted
// modality provider) logs alice on through the wrapped password tile, and
// unlocks her locked session with a packed unlock logon.
#include <gtest/gtest.h>

#include "logon/tileprovider/provider_ids.h"
#include "platform/accounts.h"
#include "platform/com/creation.h"
#include "platform/com/task_memory.h"
#include "platform/logonui/logon_ui.h"
#include "platform/lsa.h"
#include "platform/session.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"
#include "tests/modalhub/modality_provider/component_doubles.h"

namespace torven {
namespace {

namespace lsa = platform::lsa;
using com::ComPtr;
using com::ICredentialProvider;
using com::ICredentialProviderCredential;
using testing::kGinaKey;

// What LogonUI does with one provider for one scenario.
class LogonUiDriver {
 public:
  LogonUiDriver(com::ICredentialProviderEvents* events, com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario)
      : scenario_(scenario) {
    EXPECT_EQ(com::CoCreateInstance(logon::kClsidLogonTileProvider, nullptr, com::CLSCTX_ALL, ICredentialProvider::kIid,
                                    provider_.ReceiveVoid()),
              com::S_OK);
    if (!provider_) return;
    EXPECT_EQ(provider_->SetUsageScenario(scenario, 0), com::S_OK);
    EXPECT_EQ(provider_->Advise(events, 7), com::S_OK);
  }
  ~LogonUiDriver() {
    if (provider_) provider_->UnAdvise();
  }

  // The default tile after a count (the first without one), selected.
  ComPtr<ICredentialProviderCredential> Select() {
    com::DWORD count = 0, default_index = 0;
    com::BOOL auto_logon = 0;
    EXPECT_EQ(provider_->GetCredentialCount(&count, &default_index, &auto_logon), com::S_OK);
    last_auto_logon_ = auto_logon != 0;
    ComPtr<ICredentialProviderCredential> tile;
    if (default_index == com::CREDENTIAL_PROVIDER_NO_DEFAULT) default_index = 0;
    EXPECT_EQ(provider_->GetCredentialAt(default_index, tile.Receive()), com::S_OK);
    if (!tile) return tile;
    com::BOOL ignored = 0;
    EXPECT_EQ(tile->SetSelected(&ignored), com::S_OK);
    return tile;
  }

  // GetSerialization, then the LSA's answer and ReportResult as LogonUI
  // gives them; nullopt when the tile returned no logon.
  std::optional<lsa::NTSTATUS> Submit(ICredentialProviderCredential& tile) {
    com::CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE response{};
    com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
    com::LPWSTR text = nullptr;
    com::CREDENTIAL_PROVIDER_STATUS_ICON icon{};
    EXPECT_EQ(tile.GetSerialization(&response, &serialization, &text, &icon), com::S_OK);
    com::CoTaskMemFree(text);
    if (response != com::CPGSR_RETURN_CREDENTIAL_FINISHED) return std::nullopt;
    EXPECT_EQ(serialization.clsidCredentialProvider, logon::kClsidLogonTileProvider);
    lsa::LUID id{};
    lsa::NTSTATUS substatus = 0;
    lsa::LSA_HANDLE handle = 0;
    EXPECT_EQ(lsa::LsaConnectUntrusted(&handle), lsa::STATUS_SUCCESS);
    const auto type = scenario_ == com::CPUS_UNLOCK_WORKSTATION ? lsa::Unlock : lsa::Interactive;
    const lsa::NTSTATUS status = lsa::LsaLogonUser(handle, type, serialization.ulAuthenticationPackage,
                                                   serialization.rgbSerialization, serialization.cbSerialization,
                                                   &id, &substatus);
    lsa::LsaDeregisterLogonProcess(handle);
    com::CoTaskMemFree(serialization.rgbSerialization);
    EXPECT_EQ(tile.ReportResult(static_cast<com::LONG>(status), static_cast<com::LONG>(substatus), &text, &icon),
              com::S_OK);
    report_text_ = text != nullptr ? std::u16string(text) : std::u16string();
    com::CoTaskMemFree(text);
    return status;
  }

  bool last_auto_logon() const { return last_auto_logon_; }
  const std::u16string& report_text() const { return report_text_; }

 private:
  com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario_;
  ComPtr<ICredentialProvider> provider_;
  bool last_auto_logon_ = false;
  std::u16string report_text_;
};

class LogonRoadTest : public testing::TileProviderTest {
 protected:
  void SetUp() override {
    TileProviderTest::SetUp();
    testing::InstallLogonProviders();
    ASSERT_EQ(testing::RegisterComponentDoubles(testing::ModalityComponentDoublesPath().c_str()), com::S_OK);
    SetText(kGinaKey, u"PROVIDER", u"Torven.ModalityProviderDouble");
    SetText(testing::kWinlogonKey, u"GinaDLL", u"ClassicLogonShim.dll");
    EnableModes(0x2);  // the finger alone
    ASSERT_TRUE(platform::SetPrimaryDomain(platform::PrimaryDomain{u"CORP", u"", u"S-1-5-21-7"}).ok());
    platform::SetPasswordHashIterationsForTesting(1);
    ASSERT_TRUE(platform::AddAccount({u"CORP", u"alice", u"", 0}, u"secret").ok());
  }
  void TearDown() override {
    com::CoFreeUnusedLibraries();
    TileProviderTest::TearDown();
  }
};

TEST_F(LogonRoadTest, FingerLogsOnThroughThePasswordTileThenUnlocksTheSession) {
  const std::uint32_t session = platform::CurrentSessionId();
  {
    LogonUiDriver logon_ui(events_.get(), com::CPUS_LOGON);
    auto finger_tile = logon_ui.Select();
    ASSERT_TRUE(finger_tile);
    EXPECT_EQ(logon_ui.Submit(*finger_tile.get()), std::nullopt);  // handed to the password tile
    EXPECT_EQ(provider_events_->changes(), 1);
    auto password_tile = logon_ui.Select();
    EXPECT_TRUE(logon_ui.last_auto_logon());
    ASSERT_TRUE(password_tile);
    EXPECT_EQ(StringOf(*password_tile.get(), 2), u"CORP\\alice");
    EXPECT_EQ(logon_ui.Submit(*password_tile.get()), lsa::STATUS_SUCCESS);
  }
  const auto opened = lsa::QueryLogonSession(session);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->user, u"alice");
  EXPECT_EQ(Dword(kGinaKey, u"EMKEY_USED"), 0u);

  // The module goes once nothing holds it; a new LogonUI loads it afresh.
  com::CoFreeUnusedLibraries();
  ASSERT_TRUE(lsa::LockWorkstation(session).ok());
  {
    LogonUiDriver logon_ui(events_.get(), com::CPUS_UNLOCK_WORKSTATION);
    auto finger_tile = logon_ui.Select();
    ASSERT_TRUE(finger_tile);
    EXPECT_EQ(logon_ui.Submit(*finger_tile.get()), lsa::STATUS_SUCCESS);
  }
  EXPECT_FALSE(lsa::QueryLogonSession(session)->locked);
}

TEST_F(LogonRoadTest, ExpiredPasswordAtUnlockIsRefusedWithString601) {
  const std::uint32_t session = platform::CurrentSessionId();
  ASSERT_TRUE(lsa::LogonInteractive(u"CORP", u"alice", u"secret").status == lsa::STATUS_SUCCESS);
  ASSERT_TRUE(lsa::LockWorkstation(session).ok());
  ASSERT_TRUE(platform::SetAccountFlags(u"CORP", u"alice", platform::kAccountPasswordExpired).ok());
  LogonUiDriver logon_ui(events_.get(), com::CPUS_UNLOCK_WORKSTATION);
  auto finger_tile = logon_ui.Select();
  ASSERT_TRUE(finger_tile);
  EXPECT_EQ(logon_ui.Submit(*finger_tile.get()), lsa::STATUS_ACCOUNT_RESTRICTION);
  EXPECT_EQ(logon_ui.report_text(), Str(601));
  EXPECT_TRUE(lsa::QueryLogonSession(session)->locked);
}

// The module's class object answers a null out as an argument error.
TEST_F(LogonRoadTest, TheClassObjectRefusesANullOut) {
  ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(com::CoGetClassObject(logon::kClsidLogonTileProvider, com::CLSCTX_ALL, nullptr, com::IClassFactory::kIid,
                                  factory.ReceiveVoid()),
            com::S_OK);
  EXPECT_EQ(factory->QueryInterface(com::IClassFactory::kIid, nullptr), com::E_INVALIDARG);
}

// The filter at LogonUI: the finger-vein tiles while GinaDLL names a module,
// but not at the unlock of a session the emergency key opened.
TEST_F(LogonRoadTest, AfterAnEmergencyKeyLogonTheUnlockOffersOnlyTheWindowsTiles) {
  const auto shown = [](com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
    std::vector<com::CLSID> classes;
    {
      auto logon_ui = platform::logonui::LogonUi::Start(scenario);
      EXPECT_TRUE(logon_ui.ok());
      if (logon_ui.ok()) classes = (*logon_ui)->ProviderClasses();
    }
    com::CoFreeUnusedLibraries();  // a fresh module for the next screen
    return classes;
  };
  const std::vector<com::CLSID> ours{logon::kClsidLogonTileProvider};
  const std::vector<com::CLSID> windows{com::CLSID_PasswordCredentialProvider};
  SetDword(kGinaKey, u"EMKEY_USED", 1);
  EXPECT_EQ(shown(com::CPUS_LOGON), ours);
  EXPECT_EQ(shown(com::CPUS_UNLOCK_WORKSTATION), windows);
  SetDword(kGinaKey, u"EMKEY_USED", 0);
  EXPECT_EQ(shown(com::CPUS_UNLOCK_WORKSTATION), ours);
}

}  // namespace
}  // namespace torven
