// The records of the settings web service's answers, kept in memory for one
// call. Strings the service sent as nil or left out are nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torven {

struct ServerInfo {
  std::optional<std::u16string> serviceUrl;
  std::optional<std::u16string> pkUrl;
};

struct SystemInfo3 {
  std::int32_t returnCode = 0;
  std::int16_t authenticationMode = 0;
  std::int16_t emergencyPasswordSynchronous = 0;
  std::optional<std::u16string> emergencyPassword;
  std::int16_t pkMode = 0;
  std::vector<ServerInfo> servers;
  std::int16_t sequentialMode = 0;
  std::int16_t useAlgorithm = 0;
  std::int16_t filterOption = 0;
};

}  // namespace torven
