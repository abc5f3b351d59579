// The settings web service's messages: SOAP 1.1, document/literal wrapped.
// A request body holds one element named after the operation in the service
// namespace, its parameters as children in order; an answer's body holds
// <op>Response with <op>Result, whose children are qualified by the same
// namespace. The `servers` array is <servers><ServerInfo>...</ServerInfo>...
// </servers>; a string may be left out or sent with xsi:nil="true".
//
// Answers come from the network, so the reader is strict: anything but the
// expected envelope (an element missing, extra or out of order, a number out
// of its type's range, a DOCTYPE, nesting deeper than kMaxAnswerDepth, more
// than kMaxAnswerBytes) is kInvalidAnswer; the parser never loads a DTD,
// never expands an entity and never touches the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logon/common/server/system_info.h"

namespace torven::logon::soap {

inline constexpr char kServiceNamespace[] = "http://quorvex.nortavi.jp/UtilityService";
inline constexpr std::size_t kMaxAnswerBytes = 4u << 20;
inline constexpr int kMaxAnswerDepth = 32;

enum class AnswerStatus { kOk, kFault, kInvalidAnswer };

// The SOAPAction header value of an operation: "<namespace>/<operation>", quoted.
std::string SoapAction(std::string_view operation);

// Request envelopes (UTF-8).
std::string GetSystemSettings3Request(std::u16string_view host_name, std::u16string_view guid_string);
std::string UploadLogFileRequest(std::string_view client_log);

// The UploadLogFile envelope around its one parameter, for a caller that
// writes Base64 (which needs no escaping) straight between the two, so a
// large log is copied once.
struct RequestFrame {
  std::string head;
  std::string tail;
};
RequestFrame UploadLogFileFrame();

// Answer readers; `info` / `result` hold the answer only with kOk.
AnswerStatus ReadGetSystemSettings3Answer(std::string_view answer, SystemInfo3& info);
AnswerStatus ReadUploadLogFileAnswer(std::string_view answer, std::int32_t& result);

}  // namespace torven::logon::soap
