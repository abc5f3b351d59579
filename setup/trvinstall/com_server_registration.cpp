/*
 * Loads a COM server module, calls the export that matches the action inside this process, and
 * turns each failure into an HRESULT with words for the operator.
 */
#include "setup/trvinstall/com_server_registration.h"

#include "platform/com/creation.h"
#include "platform/module_loader.h"

namespace torven::platform::tools {

ServerRegistrationResult RunServerRegistration(const std::filesystem::path& module, ServerAction action) {
  auto loaded = Module::Load(module);
  if (!loaded) {
    const std::string reason = Module::LastLoadError();
    return {com::CO_E_DLLNOTFOUND, "cannot load the module" + (reason.empty() ? "" : ": " + reason)};
  }
  const char* entry_name = action == ServerAction::kRegister ? "DllRegisterServer" : "DllUnregisterServer";
  // One function type serves both names, since either export takes no arguments and returns an
  // HRESULT.
  auto entry = reinterpret_cast<com::DllRegisterServerFunction>((*loaded)->Resolve(entry_name));
  if (entry == nullptr) return {com::CO_E_ERRORINDLL, std::string("the module has no ") + entry_name};
  const com::HRESULT result = entry();
  // A success code other than S_OK, such as S_FALSE, is handed back unchanged with no problem
  // text.
  if (com::FAILED(result)) return {result, std::string(entry_name) + " failed"};
  return {result, {}};
}

}  // namespace torven::platform::tools
