// The installer's provider step: registers a service provider module in the
// BioAPI component registry the way the product's setup program does, from
// the provider's own schema (BioSPI_Util_GetBSPSchema) through the
// framework's installation utility (BioAPI_Util_InstallBSP), with the
// module's absolute path as the path the framework loads it from. Both
// modules are loaded by path for the step and unloaded after it. Needs the
// right to write the machine's settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace torven::platform::tools {

struct ProviderRegistration {
  std::filesystem::path provider;                      // the provider module
  std::filesystem::path framework = "NvBioAPI.dll";    // a bare name: the machine's modules folder
};

struct RegisteredProvider {
  bool ok = false;
  std::string failed_step;   // what failed, in words, when not ok
  std::uint32_t result = 0;  // the failing call's code (126/127 for a module or export that would not load)
  std::string uuid;          // the provider's UUID text, when ok
  std::string description;
};

RegisteredProvider RegisterProvider(const ProviderRegistration& registration);

}  // namespace torven::platform::tools
