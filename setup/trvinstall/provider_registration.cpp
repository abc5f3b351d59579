/*
 * Loads the provider module and the framework, has the provider describe itself in a schema and
 * hands that schema to the framework's installation call. Both exports are resolved before either
 * is called, so a missing one ends the step with nothing installed. Each early exit goes through
 * Failed, which pairs the step's words with its code.
 */
#include "setup/trvinstall/provider_registration.h"

#include "bioapi/bioapi.h"
#include "bioapi/biospi.h"
#include "bioapi/uuid_text.h"
#include "platform/module_loader.h"

namespace torven::platform::tools {
namespace {

constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;

RegisteredProvider Failed(std::string step, std::uint32_t result) {
  RegisteredProvider outcome;
  outcome.failed_step = std::move(step);
  outcome.result = result;
  return outcome;
}

}  // namespace

RegisteredProvider RegisterProvider(const ProviderRegistration& registration) {
  std::error_code error;
  // absolute() does not check that the file exists, so a missing module shows up at the load
  // below. Its own error is reported as 126.
  const std::filesystem::path provider_path = std::filesystem::absolute(registration.provider, error);
  if (error) return Failed("find the provider module", kErrorModNotFound);
  auto provider = Module::Load(provider_path);
  if (!provider) return Failed("load the provider module: " + Module::LastLoadError(), provider.error());
  auto framework = Module::Load(registration.framework);
  if (!framework) return Failed("load the framework: " + Module::LastLoadError(), framework.error());

  auto get_schema =
      reinterpret_cast<BioSPI_Util_GetBSPSchema_t>((*provider)->Resolve("BioSPI_Util_GetBSPSchema"));
  auto install = reinterpret_cast<decltype(&BioAPI_Util_InstallBSP)>((*framework)->Resolve("BioAPI_Util_InstallBSP"));
  if (get_schema == nullptr) return Failed("find BioSPI_Util_GetBSPSchema", kErrorProcNotFound);
  if (install == nullptr) return Failed("find BioAPI_Util_InstallBSP", kErrorProcNotFound);

  BioAPI_BSP_SCHEMA schema{};
  if (const BioAPI_RETURN result = get_schema(&schema); result != BioAPI_OK) {
    return Failed("BioSPI_Util_GetBSPSchema", result);
  }
  std::string path = provider_path.string();
  // The schema borrows the buffer of `path` instead of the provider's own value, so `path` has to
  // outlive the install call and must not be changed before it.
  schema.Path = reinterpret_cast<std::uint8_t*>(path.data());
  BioAPI_INSTALL_ERROR install_error{};
  if (const BioAPI_RETURN result = install(BioAPI_INSTALL_ACTION_INSTALL, &install_error, &schema);
      result != BioAPI_OK) {
    return Failed(std::string("BioAPI_Util_InstallBSP: ") + install_error.ErrorString, result);
  }
  RegisteredProvider outcome;
  outcome.ok = true;
  outcome.uuid = bioapi::UuidToText(schema.BSPUuid);
  outcome.description = schema.BSPDescription;
  return outcome;
}

}  // namespace torven::platform::tools
