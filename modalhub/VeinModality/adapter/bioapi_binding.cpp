/*
 * Resolves the framework's exports into one table of function pointers shared by the process. The
 * first successful call loads the module and fills the table; later calls take the lock and get
 * the same pointer. Adapters keep that pointer, which is why the module is not unloaded between
 * them.
 */
#include "modalhub/VeinModality/adapter/bioapi_binding.h"

#include <memory>
#include <mutex>

namespace torven::vein {

// Stops at the first missing export, so after false the table may be partly filled and is not to
// be used.
bool BindBioApi(const platform::Module& m, BioApiFunctions& f) {
  return m.Bind("BioAPI_Init", f.Init) && m.Bind("BioAPI_Terminate", f.Terminate) &&
         m.Bind("BioAPI_EnumBSPs", f.EnumBSPs) && m.Bind("BioAPI_BSPLoad", f.BSPLoad) &&
         m.Bind("BioAPI_BSPUnload", f.BSPUnload) && m.Bind("BioAPI_BSPAttach", f.BSPAttach) &&
         m.Bind("BioAPI_BSPDetach", f.BSPDetach) && m.Bind("BioAPI_QueryUnits", f.QueryUnits) &&
         m.Bind("BioAPI_ControlUnit", f.ControlUnit) && m.Bind("BioAPI_SetGUICallbacks", f.SetGUICallbacks) &&
         m.Bind("BioAPI_Capture", f.Capture) && m.Bind("BioAPI_Process", f.Process) &&
         m.Bind("BioAPI_Enroll", f.Enroll) && m.Bind("BioAPI_GetBIRFromHandle", f.GetBIRFromHandle) &&
         m.Bind("BioAPI_FreeBIRHandle", f.FreeBIRHandle) && m.Bind("BioAPI_VerifyMatch", f.VerifyMatch) &&
         m.Bind("BioAPI_IdentifyMatch", f.IdentifyMatch) && m.Bind("BioAPI_Cancel", f.Cancel) &&
         m.Bind("BioAPI_Free", f.Free);
}

platform::Result<const BioApiFunctions*> BindNvBioApi() {
  static std::mutex lock;
  static std::unique_ptr<platform::Module> module;
  static BioApiFunctions functions{};
  std::lock_guard guard(lock);
  // A set module is the mark of success: it is assigned only after every call is bound, so a
  // half-filled table is not handed out.
  if (module) return &functions;
  auto loaded = platform::Module::Load("NvBioAPI.dll");
  if (!loaded) return platform::Result<const BioApiFunctions*>::Error(loaded.error());
  if (!BindBioApi(**loaded, functions)) return platform::Result<const BioApiFunctions*>::Error(platform::kErrorProcNotFound);
  module = std::move(*loaded);
  return &functions;
}

}  // namespace torven::vein
