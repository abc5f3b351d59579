// The installer's COM step: runs a server module's DllRegisterServer or
// DllUnregisterServer, as regsvr32 does. The module is loaded by path (a
// bare name means the machine's modules folder) and writes its own entries
// under HKEY_CLASSES_ROOT, which needs the right to write the machine hive.
#pragma once

#include <filesystem>
#include <string>

#include "platform/com/hresult.h"

namespace torven::platform::tools {

enum class ServerAction { kRegister, kUnregister };

struct ServerRegistrationResult {
  com::HRESULT result = com::S_OK;
  std::string problem;  // what failed, in words, when result is a failure
};

ServerRegistrationResult RunServerRegistration(const std::filesystem::path& module, ServerAction action);

}  // namespace torven::platform::tools
