// The settings web service's stand-in on loopback for one test, with the
// test root trusted in the machine's "ROOT" store and the machine's
// installation GUID, computer name and GINA key in place.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/utility_service/http_stand_in.h"
#include "sim/utility_service/settings_service.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven::testing {

inline constexpr std::u16string_view kInstallationGuid = u"{6B1D8F3A-2C4E-4F5B-9A7D-0E3C5B1A9F24}";

class SettingsServerTest : public LogonTest {
 protected:
  SettingsServerTest();
  ~SettingsServerTest() override;

  // Trusts the test root and writes the GUID, computer name and keys into
  // the current machine root (again after a test switched roots).
  void PrepareMachine();

  // Serves `handler` over TLS with a certificate (default: localhost's from
  // the trusted root), or in the clear; each request is kept.
  void StartTls(sim::HttpHandler handler, std::string_view cert_pem = {}, std::string_view key_pem = {});
  void StartPlain(sim::HttpHandler handler);
  // The real stand-in answering from a settings file's text; with `pace`,
  // every answer trickles out as HttpReply::pace says.
  void StartService(std::string_view settings_text, std::function<bool(std::size_t sent)> pace = {});
  // Every request answered with these raw bytes.
  void StartScripted(std::string raw);

  // Ends the stand-in once it has served its connection: before what its
  // handler uses goes away.
  void StopServer();

  // The stand-in's endpoint on `host` (the scheme follows how it was started).
  std::u16string Url(std::u16string_view host = u"localhost") const;
  // QVX_SERVER = Url(host).
  void PointAtServer(std::u16string_view host = u"localhost");

  std::vector<sim::HttpRequest> Requests() const;

  std::unique_ptr<sim::SettingsService> service_;

 private:
  sim::HttpHandler Recording(sim::HttpHandler handler);

  std::unique_ptr<sim::HttpStandIn> server_;
  bool tls_ = true;
  mutable std::mutex mutex_;
  std::vector<sim::HttpRequest> requests_;
};

}  // namespace torven::testing
