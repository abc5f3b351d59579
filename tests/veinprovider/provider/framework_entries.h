// NvBioAPI.dll as an application binds it: loaded by path once the test's
// host is provisioned (its security wrapper reads the host's settings when
// it loads), with the framework calls the provider tests make bound by name.
#pragma once

#include <memory>

#include "bioapi/bioapi.h"
#include "platform/module_loader.h"

namespace torven::testing {

#define TORVEN_FRAMEWORK_ENTRY(name) \
  decltype(&BioAPI_##name) name = reinterpret_cast<decltype(&BioAPI_##name)>(module->Resolve("BioAPI_" #name))

struct Framework {
  std::unique_ptr<platform::Module> module = std::move(platform::Module::Load(NV_BIOAPI_MODULE).value());
  TORVEN_FRAMEWORK_ENTRY(Init);
  TORVEN_FRAMEWORK_ENTRY(Terminate);
  TORVEN_FRAMEWORK_ENTRY(BSPLoad);
  TORVEN_FRAMEWORK_ENTRY(BSPUnload);
  TORVEN_FRAMEWORK_ENTRY(BSPAttach);
  TORVEN_FRAMEWORK_ENTRY(BSPDetach);
  TORVEN_FRAMEWORK_ENTRY(QueryUnits);
  TORVEN_FRAMEWORK_ENTRY(ControlUnit);
  TORVEN_FRAMEWORK_ENTRY(Free);
  TORVEN_FRAMEWORK_ENTRY(SetGUICallbacks);
  TORVEN_FRAMEWORK_ENTRY(Capture);
  TORVEN_FRAMEWORK_ENTRY(Process);
  TORVEN_FRAMEWORK_ENTRY(Enroll);
  TORVEN_FRAMEWORK_ENTRY(Verify);
  TORVEN_FRAMEWORK_ENTRY(VerifyMatch);
  TORVEN_FRAMEWORK_ENTRY(Identify);
  TORVEN_FRAMEWORK_ENTRY(GetBIRFromHandle);
  TORVEN_FRAMEWORK_ENTRY(FreeBIRHandle);
  TORVEN_FRAMEWORK_ENTRY(GetHeaderFromHandle);
};
#undef TORVEN_FRAMEWORK_ENTRY

}  // namespace torven::testing
