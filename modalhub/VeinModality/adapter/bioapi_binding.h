// The 19 framework calls the device adapter makes, bound at their first use
// from "NvBioAPI.dll" (by bare name, so only from the modules folder): a
// server that never opens an adapter never loads the framework.
#pragma once

#include "bioapi/bioapi.h"
#include "platform/module_loader.h"
#include "platform/result.h"

namespace torven::vein {

struct BioApiFunctions {
  decltype(&BioAPI_Init) Init;
  decltype(&BioAPI_Terminate) Terminate;
  decltype(&BioAPI_EnumBSPs) EnumBSPs;
  decltype(&BioAPI_BSPLoad) BSPLoad;
  decltype(&BioAPI_BSPUnload) BSPUnload;
  decltype(&BioAPI_BSPAttach) BSPAttach;
  decltype(&BioAPI_BSPDetach) BSPDetach;
  decltype(&BioAPI_QueryUnits) QueryUnits;
  decltype(&BioAPI_ControlUnit) ControlUnit;
  decltype(&BioAPI_SetGUICallbacks) SetGUICallbacks;
  decltype(&BioAPI_Capture) Capture;
  decltype(&BioAPI_Process) Process;
  decltype(&BioAPI_Enroll) Enroll;
  decltype(&BioAPI_GetBIRFromHandle) GetBIRFromHandle;
  decltype(&BioAPI_FreeBIRHandle) FreeBIRHandle;
  decltype(&BioAPI_VerifyMatch) VerifyMatch;
  decltype(&BioAPI_IdentifyMatch) IdentifyMatch;
  decltype(&BioAPI_Cancel) Cancel;
  decltype(&BioAPI_Free) Free;
};

// Gives the framework's calls, or the Win32 error of a failed load (126 when
// the module is not there). A failed load is retried at the next call.
using BioApiBinder = platform::Result<const BioApiFunctions*> (*)();

// Binds the 19 calls from a loaded framework module; false when one is missing.
bool BindBioApi(const platform::Module& module, BioApiFunctions& functions);

// The binder of "NvBioAPI.dll": the module stays loaded for the process.
platform::Result<const BioApiFunctions*> BindNvBioApi();

}  // namespace torven::vein
