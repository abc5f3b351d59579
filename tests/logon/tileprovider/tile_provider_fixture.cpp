/*
 * Puts a real LogonTileProvider between doubles: a fake password provider below it, a scripted
 * modality provider behind its screen, and a sink that counts its notices. The plain SetUp
 * prepares the registry and the doubles, and SetUp(scenario) then makes the provider if none
 * exists, sets the scenario, scripts the screen's runs and advises the sink. Tests go on as
 * LogonUI does, with Count, then Tile, then Serialize. The mark that a process was already served
 * outlives a provider, so it is cleared at both ends of a test.
 */
#include "tests/logon/tileprovider/tile_provider_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logon/common/module_resources.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "platform/machine_root.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven::testing {

using com::HRESULT;

HRESULT ProviderEvents::CredentialsChanged(com::UINT_PTR) {
  {
    // The count is atomic for changes(), yet it is raised under the mutex so that a waiter cannot
    // test its condition, miss this notice and then sleep.
    const std::lock_guard lock(mutex_);
    ++changes_;
  }
  changed_.notify_all();
  return com::S_OK;
}

void ProviderEvents::AwaitChanges(int count) {
  std::unique_lock lock(mutex_);
  // The count runs from the sink's creation, not from this call, and there is no timeout: a notice
  // that never comes hangs the test.
  changed_.wait(lock, [&] { return changes_.load() >= count; });
}

HRESULT TileEvents::SetFieldString(com::ICredentialProviderCredential* tile, com::DWORD field, com::LPCWSTR text) {
  last_tile = tile;
  strings[field] = text;
  return com::S_OK;
}

namespace {

void ImportRegFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = platform::tools::ParseRegFile(text.str());
  // A failed ASSERT leaves only this helper, so the caller goes on to its next import.
  ASSERT_TRUE(parsed.ok()) << path;
  ASSERT_TRUE(platform::tools::ImportRegFile(*parsed).ok()) << path;
}

}  // namespace

void InstallLogonProviders() {
  for (const char* module : {"LogonTileProvider.dll", "SystemPasswordProvider.dll"}) {
    // copy_file throws when the target exists, so this can run once per modules folder.
    std::filesystem::copy_file(ModalHubServersTest::BuiltModule(module), platform::ModulesFolder() / module);
  }
  ImportRegFile(ModalHubServersTest::BuiltModule("LogonTileProvider.reg"));
  ImportRegFile(SYSTEM_PASSWORD_PROVIDER_REG);
}

OwnedSerialization::~OwnedSerialization() { com::CoTaskMemFree(serialization.rgbSerialization); }

void TileProviderTest::SetUp() {
  LogonServersTest::SetUp();
  ASSERT_TRUE(platform::lsa::WriteCredentialKey().ok());
  LogonTileProvider::ForgetProcessSetUp();
  SetText(kComputerNameKey, u"ComputerName", u"HOST7");
  EnableModes(0x7);
  modality_ = ModalityProviderDouble::Make(&modality_double_);
  ASSERT_TRUE(modality_);
  ASSERT_EQ(com::ComObject<ProviderEvents>::Create(&events_), com::S_OK);
  provider_events_ = static_cast<ProviderEvents*>(events_.get());
}

void TileProviderTest::TearDown() {
  provider_.Reset();
  LogonTileProvider::ForgetProcessSetUp();
  LogonServersTest::TearDown();
}

void TileProviderTest::EnableModes(std::uint32_t modes) {
  SetDword(kSuiteRoot, u"LOGON_MODE", modes);
  SetDword(kGinaKey, u"LOGON_MODE_MASK", modes);
}

void TileProviderTest::MakeProvider(std::vector<std::u16string> names) {
  wrapped_ = FakePasswordProvider::Make(std::move(names), &password_provider_);
  ASSERT_TRUE(wrapped_);
  ASSERT_EQ(com::ComObject<LogonTileProvider>::Create(&provider_), com::S_OK);
  impl_ = static_cast<LogonTileProvider*>(provider_.get());
  // Handing out wrapped_ itself lets password_provider_ look into the very object the provider
  // drives.
  impl_->create_wrapped_provider = [this](com::ComPtr<com::ICredentialProvider>* out) {
    *out = wrapped_;
    return com::S_OK;
  };
}

HRESULT TileProviderTest::SetUp(com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
  if (!provider_) MakeProvider();
  const HRESULT hr = provider_->SetUsageScenario(scenario, 0);
  // The screen is looked up only after SetUsageScenario and may be null, so its runs are scripted
  // only where there is one.
  if (ScrnModalHubAuthCred* screen = impl_->screen()) {
    screen->run().create_provider = [this](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
      *out = modality_;
      return com::S_OK;
    };
  }
  static_cast<void>(provider_->Advise(events_.get(), 42));
  return hr;
}

CredentialCount TileProviderTest::Count() {
  CredentialCount count;
  EXPECT_EQ(provider_->GetCredentialCount(&count.count, &count.default_index, &count.auto_logon), com::S_OK);
  return count;
}

com::ComPtr<com::ICredentialProviderCredential> TileProviderTest::Tile(com::DWORD index) {
  com::ComPtr<com::ICredentialProviderCredential> tile;
  EXPECT_EQ(provider_->GetCredentialAt(index, tile.Receive()), com::S_OK);
  return tile;
}

void TileProviderTest::Serialize(com::ICredentialProviderCredential& tile, OwnedSerialization& out,
                                 com::LPWSTR* status_text) {
  com::LPWSTR text = nullptr;
  com::CREDENTIAL_PROVIDER_STATUS_ICON icon = com::CPSI_NONE;
  // A caller that passes status_text must free that text; otherwise it lands in `text` and is
  // freed here.
  out.hr = tile.GetSerialization(&out.response, &out.serialization, status_text != nullptr ? status_text : &text, &icon);
  com::CoTaskMemFree(text);
}

std::u16string TileProviderTest::StringOf(com::ICredentialProviderCredential& tile, com::DWORD field) {
  com::LPWSTR value = nullptr;
  if (com::FAILED(tile.GetStringValue(field, &value))) return u"<failed>";
  std::u16string text(value);
  com::CoTaskMemFree(value);
  return text;
}

std::u16string TileProviderTest::Str(std::uint32_t id) { return logon::LoadModuleString(id); }

}  // namespace torven::testing
