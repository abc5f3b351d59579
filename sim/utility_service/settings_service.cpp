/*
 * Turns a settings text into SOAP answers and records uploaded logs. ParseServiceSettings fills a
 * ServiceSettings, which the service then reads but does not change. Answer picks SystemSettings
 * or Upload by the request's SOAPAction header, and both wrap their XML with Envelope and
 * XmlReply. Upload decodes the log, checks its lines with LogLineDigestMatches and stores the
 * outcome under a mutex, so Uploads can copy it out from a thread other than the one answering.
 */
#include "sim/utility_service/settings_service.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <set>
#include <sstream>

#include "logon/common/server/soap_messages.h"

namespace torven::sim {
namespace {

// Values for these names are kept as text and sent as written. SystemSettings looks them up by the
// same spelling, so both places have to agree.
const std::set<std::string, std::less<>> kNumberNames = {
    "returnCode", "authenticationMode", "emergencyPasswordSynchronous", "pkMode",
    "sequentialMode", "useAlgorithm", "filterOption"};
constexpr char kNil[] = "(nil)";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // For "  ab " the first kept character is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters
  // are taken. Trimming the carriage return too lets files with CRLF line ends parse.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

std::optional<std::string> StringOf(const std::string& value) {
  if (value == kNil) return std::nullopt;
  return value;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string StringElement(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return "<" + std::string(name) + " xsi:nil=\"true\"/>";
  return "<" + std::string(name) + ">" + Escaped(*value) + "</" + std::string(name) + ">";
}

std::string Envelope(std::string_view inner) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
             "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>") +
         std::string(inner) + "</soap:Body></soap:Envelope>";
}

// EVP_DecodeBlock counts padding as real bytes: "QQ==" yields 3, and taking off the two '=' signs
// leaves the one byte "A". Input it refuses gives an empty string, the same as empty input.
std::string Decoded(std::string_view base64) {
  std::string bytes(base64.size() / 4 * 3 + 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  if (length < 0) return {};
  std::size_t padding = 0;
  while (padding < base64.size() && padding < 2 && base64[base64.size() - 1 - padding] == '=') ++padding;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

}  // namespace

platform::Result<ServiceSettings> ParseServiceSettings(std::string_view text, std::size_t* bad_line) {
  ServiceSettings settings;
  std::istringstream lines{std::string(text)};
  std::string line;
  for (std::size_t number = 1; std::getline(lines, line); ++number) {
    // A '#' anywhere ends the line, so no value can hold one. When there is none, find gives npos
    // and substr keeps the whole line.
    const std::string content = Trimmed(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    // Splits at the first '=' only, so a URL with a query such as "?a=b" stays whole in the value.
    const std::size_t equals = content.find('=');
    const std::string name = equals == std::string::npos ? content : Trimmed(content.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : Trimmed(content.substr(equals + 1));
    if (equals != std::string::npos && kNumberNames.contains(name)) {
      settings.numbers[name] = value;
    } else if (equals != std::string::npos && name == "emergencyPassword") {
      settings.emergency_password = StringOf(value);
    } else if (equals != std::string::npos && name == "uploadResult") {
      settings.upload_result = std::stoi(value);
    } else if (equals != std::string::npos && name == "server") {
      // For "a  b" the first blank is at 1: "a" becomes the service URL and the rest is trimmed to
      // "b". With a single word the second URL is nil, just as with "(nil)".
      const std::size_t space = value.find(' ');
      settings.servers.push_back({StringOf(value.substr(0, space)),
                                  space == std::string::npos ? std::nullopt : StringOf(Trimmed(value.substr(space)))});
    } else {
      if (bad_line != nullptr) *bad_line = number;
      return platform::Result<ServiceSettings>::Error(platform::kErrorInvalidData);
    }
  }
  return settings;
}

// The layout is text, one blank, 40 hex digits, because SHA-1's 20 bytes take two digits each. In
// "abc " plus 40 digits the size is 44, so the blank is looked for at 3 and the hash covers "abc".
// Letters in upper case do not match.
bool LogLineDigestMatches(std::string_view line) {
  constexpr std::size_t kDigestText = 40;
  if (line.size() < kDigestText + 1 || line[line.size() - kDigestText - 1] != ' ') return false;
  const std::string_view text = line.substr(0, line.size() - kDigestText - 1);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    hex.push_back("0123456789abcdef"[byte >> 4]);
    hex.push_back("0123456789abcdef"[byte & 0xF]);
  }
  return line.substr(line.size() - kDigestText) == hex;
}

HttpReply SettingsService::Answer(const HttpRequest& request) {
  const std::string action = request.Header("SOAPAction");
  if (report_ != nullptr) *report_ << "request " << action << std::endl;
  if (action == logon::soap::SoapAction("GetSystemSettings3")) return SystemSettings();
  if (action == logon::soap::SoapAction("UploadLogFile")) return Upload(request);
  return XmlReply(500, Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>unknown action"
                                "</faultstring></soap:Fault>"));
}

HttpReply SettingsService::SystemSettings() const {
  auto number = [&](const char* name) {
    const auto found = settings_.numbers.find(name);
    const std::string value = found == settings_.numbers.end() ? "0" : found->second;
    return "<" + std::string(name) + ">" + value + "</" + std::string(name) + ">";
  };
  std::string result = number("returnCode") + number("authenticationMode") + number("emergencyPasswordSynchronous");
  if (settings_.emergency_password) result += StringElement("emergencyPassword", *settings_.emergency_password);
  result += number("pkMode") + "<servers>";
  for (const StandInServer& server : settings_.servers) {
    result += "<ServerInfo>" + StringElement("serviceUrl", server.service_url) + StringElement("pkUrl", server.pk_url) +
              "</ServerInfo>";
  }
  result += "</servers>" + number("sequentialMode") + number("useAlgorithm") + number("filterOption");
  return XmlReply(200, Envelope(std::string("<GetSystemSettings3Response xmlns=\"") + logon::soap::kServiceNamespace +
                                "\"><GetSystemSettings3Result>" + result +
                                "</GetSystemSettings3Result></GetSystemSettings3Response>"));
}

HttpReply SettingsService::Upload(const HttpRequest& request) {
  const std::size_t open = request.body.find("<clientLog>");
  const std::size_t close = request.body.find("</clientLog>");
  // A body without both tags is still recorded, with no lines and `digests_ok` left true.
  UploadedLog log;
  if (open != std::string::npos && close != std::string::npos && close > open) {
    // 11 is the length of "<clientLog>", so the view starts just after that tag and stops before
    // the closing one.
    const std::string bytes = Decoded(std::string_view(request.body).substr(open + 11, close - open - 11));
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
      const bool ok = LogLineDigestMatches(line);
      // One bad line marks the whole upload, but later lines are still checked and reported.
      log.digests_ok = log.digests_ok && ok;
      if (report_ != nullptr) *report_ << "log line: " << line << (ok ? "  [digest ok]" : "  [DIGEST BAD]") << std::endl;
      log.lines.push_back(line);
    }
  }
  {
    // The lock covers only the append, as `log` is local until then.
    std::lock_guard lock(mutex_);
    uploads_.push_back(std::move(log));
  }
  return XmlReply(200, Envelope(std::string("<UploadLogFileResponse xmlns=\"") + logon::soap::kServiceNamespace +
                                "\"><UploadLogFileResult>" + std::to_string(settings_.upload_result) +
                                "</UploadLogFileResult></UploadLogFileResponse>"));
}

std::vector<UploadedLog> SettingsService::Uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

}  // namespace torven::sim
