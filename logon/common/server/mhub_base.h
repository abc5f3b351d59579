// MHubBase: the logon modules' framework object. It fetches this machine's
// settings from the server's settings web service, and writes and uploads
// the security log. Without QVX_SERVER there is no server: nothing is
// fetched, written or sent.
#pragma once

#include <cstdint>

#include "logon/common/server/http_transport.h"
#include "logon/common/settings/gina_setting.h"
#include "platform/com/hresult.h"

namespace torven {

class MHubBase {
 public:
  virtual ~MHubBase() = default;

  // S_OK fetched and stored, S_FALSE no server configured, else the failure
  // (nothing stored before the whole answer was read and accepted).
  virtual com::HRESULT FetchServerSettings();
  // EMKEY_MODE reads as 1.
  virtual bool IsEmergencyKeyMode();

  // Entry 104..107 to the security log: S_OK written (or no server), S_FALSE
  // for an unknown entry or one switched off in LogGinaSetting.
  com::HRESULT WriteSecurityLog(std::uint32_t entry);
  // Sends the pending log files: S_OK when there is no server or all went.
  com::HRESULT UploadSecurityLog();

  void SetTransportTimeouts(const logon::TransportTimeouts& timeouts) { timeouts_ = timeouts; }

 protected:
  MHubGinaSetting setting_;

 private:
  logon::TransportTimeouts timeouts_;
};

// 40 lower-case hexadecimal digits: the only emergency-key digest stored.
bool IsEmergencyKeyDigest(std::u16string_view text);

}  // namespace torven
