// The settings web service's stand-in: answers GetSystemSettings3 from a
// settings file and keeps what UploadLogFile sends, checking the SHA-1 digest
// at the end of each line of every uploaded log.
//
// Settings file: one "name = value" per line, '#' starts a comment. Names:
// returnCode, authenticationMode, emergencyPasswordSynchronous,
// emergencyPassword, pkMode, sequentialMode, useAlgorithm, filterOption,
// uploadResult (what UploadLogFile answers), and "server = <serviceUrl>
// <pkUrl>" once per server in order. A string value "(nil)" is sent as
// xsi:nil; a string not given is left out; a number not given is 0.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/result.h"
#include "sim/utility_service/http_stand_in.h"

namespace torven::sim {

struct StandInServer {
  std::optional<std::string> service_url;  // nullopt: nil
  std::optional<std::string> pk_url;
};

struct ServiceSettings {
  std::map<std::string, std::string> numbers;            // by element name
  std::optional<std::optional<std::string>> emergency_password;  // outer: given at all; inner: nil
  std::vector<StandInServer> servers;
  std::int32_t upload_result = 0;
};

// The settings of a file's text; 13 with the line number in `bad_line` for a
// line that is not "name = value" with a known name.
platform::Result<ServiceSettings> ParseServiceSettings(std::string_view text, std::size_t* bad_line = nullptr);

struct UploadedLog {
  std::vector<std::string> lines;  // without their line feeds
  bool digests_ok = true;
};

class SettingsService {
 public:
  // `report` (may be null) gets a line per request and per uploaded log line.
  SettingsService(ServiceSettings settings, std::ostream* report) : settings_(std::move(settings)), report_(report) {}

  HttpReply Answer(const HttpRequest& request);
  std::vector<UploadedLog> Uploads() const;

 private:
  HttpReply SystemSettings() const;
  HttpReply Upload(const HttpRequest& request);

  ServiceSettings settings_;
  std::ostream* report_;
  mutable std::mutex mutex_;
  std::vector<UploadedLog> uploads_;
};

// The SHA-1 at the end of one log line checks with the text before it.
bool LogLineDigestMatches(std::string_view line);

}  // namespace torven::sim
