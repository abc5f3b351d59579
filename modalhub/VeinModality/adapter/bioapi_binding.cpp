#include "modalhub/VeinModality/adapter/bioapi_binding.h"

#include <memory>
#include <mutex>

namespace torven::vein {
namespace {

template <class F>
bool Bind(const platform::Module& module, const char* name, F& function) {
  function = reinterpret_cast<F>(module.Resolve(name));
  return function != nullptr;
}

}  // namespace

bool BindBioApi(const platform::Module& m, BioApiFunctions& f) {
  return Bind(m, "BioAPI_Init", f.Init) && Bind(m, "BioAPI_Terminate", f.Terminate) &&
         Bind(m, "BioAPI_EnumBSPs", f.EnumBSPs) && Bind(m, "BioAPI_BSPLoad", f.BSPLoad) &&
         Bind(m, "BioAPI_BSPUnload", f.BSPUnload) && Bind(m, "BioAPI_BSPAttach", f.BSPAttach) &&
         Bind(m, "BioAPI_BSPDetach", f.BSPDetach) && Bind(m, "BioAPI_QueryUnits", f.QueryUnits) &&
         Bind(m, "BioAPI_ControlUnit", f.ControlUnit) && Bind(m, "BioAPI_SetGUICallbacks", f.SetGUICallbacks) &&
         Bind(m, "BioAPI_Capture", f.Capture) && Bind(m, "BioAPI_Process", f.Process) &&
         Bind(m, "BioAPI_Enroll", f.Enroll) && Bind(m, "BioAPI_GetBIRFromHandle", f.GetBIRFromHandle) &&
         Bind(m, "BioAPI_FreeBIRHandle", f.FreeBIRHandle) && Bind(m, "BioAPI_VerifyMatch", f.VerifyMatch) &&
         Bind(m, "BioAPI_IdentifyMatch", f.IdentifyMatch) && Bind(m, "BioAPI_Cancel", f.Cancel) &&
         Bind(m, "BioAPI_Free", f.Free);
}

platform::Result<const BioApiFunctions*> BindNvBioApi() {
  static std::mutex lock;
  static std::unique_ptr<platform::Module> module;
  static BioApiFunctions functions{};
  std::lock_guard guard(lock);
  if (module) return &functions;
  auto loaded = platform::Module::Load("NvBioAPI.dll");
  if (!loaded) return platform::Result<const BioApiFunctions*>::Error(loaded.error());
  if (!BindBioApi(**loaded, functions)) return platform::Result<const BioApiFunctions*>::Error(platform::kErrorProcNotFound);
  module = std::move(*loaded);
  return &functions;
}

}  // namespace torven::vein
