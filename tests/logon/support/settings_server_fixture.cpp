#include "tests/logon/support/settings_server_fixture.h"

#include "platform/cert_store.h"
#include "tests/logon/support/test_pki.h"

namespace torven::testing {

SettingsServerTest::SettingsServerTest() {
  // Comes first because PrepareMachine adds a certificate to the ROOT store.
  platform::crypto::SetCertStoreAdminForTesting(true);
  PrepareMachine();
}

// A test that switches to another machine root has to call this again.
void SettingsServerTest::PrepareMachine() {
  const std::vector<std::uint8_t> pem(kSettingsRootPem.begin(), kSettingsRootPem.end());
  auto root_certificate = platform::crypto::Certificate::Parse(pem);
  EXPECT_TRUE(root_certificate.ok());
  auto store = platform::crypto::CertStore::Open("ROOT");
  EXPECT_TRUE(store.ok() && store->Add(*root_certificate).ok());
  SetText(kSuiteRoot, u"GUID", kInstallationGuid);
  SetText(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName", u"PC-01");
  MakeKey(kGinaKey);
  MakeKey(std::u16string(kSuiteRoot) + u"\\Filter");
}

SettingsServerTest::~SettingsServerTest() {
  // The handlers use members of this object, so the server has to go before those are destroyed.
  server_.reset();
  platform::crypto::SetCertStoreAdminForTesting(std::nullopt);
}

sim::HttpHandler SettingsServerTest::Recording(sim::HttpHandler handler) {
  return [this, handler = std::move(handler)](const sim::HttpRequest& request) {
    {
      // The lock covers just the list, so a slow handler does not block Requests.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return handler(request);
  };
}

void SettingsServerTest::StartTls(sim::HttpHandler handler, std::string_view cert_pem, std::string_view key_pem) {
  const sim::TlsIdentity identity{std::string(cert_pem.empty() ? kLocalhostCertPem : cert_pem),
                                  std::string(key_pem.empty() ? kLocalhostKeyPem : key_pem)};
  // Port 0 lets the system choose a free port, which Url then asks the server for.
  auto started = sim::HttpStandIn::Start(0, &identity, Recording(std::move(handler)));
  ASSERT_TRUE(started.ok());
  server_ = std::move(*started);
  tls_ = true;
}

void SettingsServerTest::StartPlain(sim::HttpHandler handler) {
  auto started = sim::HttpStandIn::Start(0, nullptr, Recording(std::move(handler)));
  ASSERT_TRUE(started.ok());
  server_ = std::move(*started);
  tls_ = false;
}

void SettingsServerTest::StartService(std::string_view settings_text, std::function<bool(std::size_t sent)> pace) {
  auto settings = sim::ParseServiceSettings(settings_text);
  ASSERT_TRUE(settings.ok());
  service_ = std::make_unique<sim::SettingsService>(std::move(*settings), nullptr);
  StartTls([this, pace = std::move(pace)](const sim::HttpRequest& request) {
    sim::HttpReply reply = service_->Answer(request);
    reply.pace = pace;
    return reply;
  });
}

void SettingsServerTest::StartScripted(std::string raw) {
  // The reply copies raw, so repeated requests get the same bytes.
  StartTls([raw = std::move(raw)](const sim::HttpRequest&) { return sim::HttpReply{.raw = raw}; });
}

void SettingsServerTest::StopServer() { server_.reset(); }

std::u16string SettingsServerTest::Url(std::u16string_view host) const {
  // Without a server the URL names port 1, so a test can still store an address.
  const std::string port = std::to_string(server_ != nullptr ? server_->Port() : 1);
  return std::u16string(tls_ ? u"https://" : u"http://") + std::u16string(host) + u":" +
         std::u16string(port.begin(), port.end()) + u"/UtilityService.asmx";
}

void SettingsServerTest::PointAtServer(std::u16string_view host) { SetText(kGinaKey, u"QVX_SERVER", Url(host)); }

std::vector<sim::HttpRequest> SettingsServerTest::Requests() const {
  // The list is copied under the lock, since the server may still be adding requests.
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace torven::testing
