// CUtilityServiceT: the proxy of the settings web service (UtilityService),
// made on the stack for one fetch or one upload. Calls answer with an
// HRESULT: HRESULT_FROM_WIN32 of a transport error (http_transport.h) or of
// 12152 for an answer that is not the expected envelope; E_FAIL for a SOAP
// fault or an HTTP status other than 200.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logon/common/server/http_transport.h"
#include "logon/common/server/system_info.h"
#include "platform/com/hresult.h"

namespace torven {

class CUtilityServiceT {
 public:
  // The endpoint until SetUrl replaces it.
  static constexpr char16_t kDefaultUrl[] = u"http://localhost:4544/UtilityService.asmx";

  CUtilityServiceT() : url_(kDefaultUrl) {}

  // Takes `url` as the endpoint when it parses and passes the transport's
  // rules; else HRESULT_FROM_WIN32 of the reason, the endpoint unchanged.
  com::HRESULT SetUrl(std::u16string_view url);
  const std::u16string& GetUrl() const { return url_; }

  // Tests shorten the waits.
  void SetTimeouts(const logon::TransportTimeouts& timeouts) { timeouts_ = timeouts; }
  // Every later call ends by `deadline`, so calls of one pass share it;
  // until then each call ends at its own kind's time-out.
  void SetDeadline(logon::TransferDeadline deadline) { deadline_ = deadline; }

  com::HRESULT GetSystemSettings3(std::u16string_view hostName, std::u16string_view guidString, SystemInfo3& result);
  // `clientLog` is the Base64 text of a log file.
  com::HRESULT UploadLogFile(std::string_view clientLog, std::int32_t& result);
  // The same call with its envelope made by the caller (soap::UploadLogFileFrame).
  com::HRESULT PostUploadLogFile(const std::string& envelope, std::int32_t& result);

 private:
  // One call: the answer's body when the service answered with status 200.
  com::HRESULT Call(std::string_view operation, const std::string& envelope, logon::TransferKind kind,
                    std::string& answer) const;

  std::u16string url_;
  logon::TransportTimeouts timeouts_;
  std::optional<logon::TransferDeadline> deadline_;
};

}  // namespace torven
