/*
 * Posts SOAP requests to the settings web service and folds each outcome into one HRESULT. An
 * operation builds or receives its envelope, Call posts it and hands back the body of a 200
 * answer, and a soap reader then parses that body into the caller's result. The endpoint,
 * time-outs and optional shared deadline are members that Call reads each time, so a setter
 * affects only the calls made after it.
 */
#include "logon/common/server/utility_service.h"

#include "logon/common/server/soap_messages.h"
#include "platform/text.h"

namespace torven {
namespace {

using com::HRESULT;
using com::HRESULT_FROM_WIN32;

constexpr long kHttpOk = 200;

HRESULT ResultOf(logon::soap::AnswerStatus status) {
  switch (status) {
    case logon::soap::AnswerStatus::kOk: return com::S_OK;
    case logon::soap::AnswerStatus::kFault: return com::E_FAIL;
    case logon::soap::AnswerStatus::kInvalidAnswer: break;
  }
  // An unreadable answer leaves the switch by break, so a status outside the enumerators would end
  // in the same error.
  return HRESULT_FROM_WIN32(logon::kErrorHttpInvalidServerResponse);
}

}  // namespace

HRESULT CUtilityServiceT::SetUrl(std::u16string_view url) {
  const std::optional<std::string> utf8 = platform::text::Utf16ToUtf8(url);
  if (!utf8) return HRESULT_FROM_WIN32(logon::kErrorInternetInvalidUrl);
  if (const platform::Win32Error refused = logon::CheckServiceUrl(*utf8)) return HRESULT_FROM_WIN32(refused);
  // Assigned only after both checks, so a refused address leaves the previous endpoint in use.
  url_ = url;
  return com::S_OK;
}

HRESULT CUtilityServiceT::Call(std::string_view operation, const std::string& envelope, logon::TransferKind kind,
                               std::string& answer) const {
  const std::string url = platform::text::Utf16ToUtf8Lossy(url_);
  // Without a shared deadline the clock starts here, anew for each call. The argument of value_or
  // is computed either way and dropped when deadline_ is set.
  const logon::TransferDeadline deadline = deadline_.value_or(
      logon::TransferDeadline::After(kind == logon::TransferKind::kFetch ? timeouts_.fetch : timeouts_.upload));
  platform::Result<logon::HttpAnswer> posted =
      logon::PostSoap(url, logon::soap::SoapAction(operation), envelope, kind, timeouts_, deadline);
  if (!posted) return HRESULT_FROM_WIN32(posted.error());
  // SOAP over HTTP sends a fault with status 500, which ends here with its body unread. The
  // reader's kFault covers a fault inside a 200 answer, with the same E_FAIL.
  if (posted->status != kHttpOk) return com::E_FAIL;
  answer = std::move(posted->body);
  return com::S_OK;
}

HRESULT CUtilityServiceT::GetSystemSettings3(std::u16string_view hostName, std::u16string_view guidString,
                                             SystemInfo3& result) {
  std::string answer;
  const HRESULT called = Call("GetSystemSettings3", logon::soap::GetSystemSettings3Request(hostName, guidString),
                              logon::TransferKind::kFetch, answer);
  if (com::FAILED(called)) return called;
  return ResultOf(logon::soap::ReadGetSystemSettings3Answer(answer, result));
}

HRESULT CUtilityServiceT::UploadLogFile(std::string_view clientLog, std::int32_t& result) {
  return PostUploadLogFile(logon::soap::UploadLogFileRequest(clientLog), result);
}

HRESULT CUtilityServiceT::PostUploadLogFile(const std::string& envelope, std::int32_t& result) {
  std::string answer;
  const HRESULT called = Call("UploadLogFile", envelope, logon::TransferKind::kUpload, answer);
  if (com::FAILED(called)) return called;
  return ResultOf(logon::soap::ReadUploadLogFileAnswer(answer, result));
}

}  // namespace torven
