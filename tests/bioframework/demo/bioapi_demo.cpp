// The framework's demo stage: registers the fake service provider the way an
// installer does (from the provider's own schema, through the installation
// utility), then plays an application's part against NvBioAPI.dll: Init,
// enumerate, load, attach, dispatched calls, detach, unload, Terminate,
// printing each result.
//
//   bioapi_demo install PATH   register the provider module at PATH
//   bioapi_demo run PATH       use the registered provider of that module
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "bioapi/uuid_text.h"
#include "bioapi/bioapi.h"
#include "bioapi/biospi.h"
#include "platform/module_loader.h"
#include "platform/tools/tool_messages.h"
#include "tests/bioframework/fake_provider/fake_provider_control.h"

namespace {

// Prints a step's result; true when it is the one expected.
bool Report(const char* step, BioAPI_RETURN result, BioAPI_RETURN expected = BioAPI_OK) {
  const char* note = result != expected ? " (failed)" : expected != BioAPI_OK ? " (as expected)" : "";
  std::printf("  %-44s -> 0x%08X%s\n", step, result, note);
  return result == expected;
}

int Install(const char* path) {
  auto provider = torven::platform::Module::Load(path);
  if (!provider) {
    std::printf("cannot load %s\n", path);
    return 1;
  }
  auto get_schema = reinterpret_cast<BioSPI_Util_GetBSPSchema_t>((*provider)->Resolve("BioSPI_Util_GetBSPSchema"));
  BioAPI_BSP_SCHEMA schema{};
  if (get_schema == nullptr || !Report("BioSPI_Util_GetBSPSchema", get_schema(&schema))) return 1;
  std::string module_path = path;
  schema.Path = reinterpret_cast<std::uint8_t*>(module_path.data());
  BioAPI_INSTALL_ERROR error{};
  const BioAPI_RETURN result = BioAPI_Util_InstallBSP(BioAPI_INSTALL_ACTION_INSTALL, &error, &schema);
  Report("BioAPI_Util_InstallBSP (install)", result);
  if (result != BioAPI_OK) return 1;
  std::printf("  registered %s as %s\n", torven::bioapi::UuidToText(schema.BSPUuid).c_str(), path);
  return 0;
}

BioAPI_RETURN PrintEvent(const BioAPI_UUID*, BioAPI_UNIT_ID unit, void*, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT type) {
  std::printf("  event handler: unit 0x%X, event %u\n", unit, type);
  return BioAPI_OK;
}

// Lists the registered providers and finds the one whose module is `path`.
bool FindProvider(const std::string& path, BioAPI_UUID& uuid) {
  BioAPI_BSP_SCHEMA* schemas = nullptr;
  std::uint32_t count = 0;
  if (!Report("BioAPI_EnumBSPs", BioAPI_EnumBSPs(&schemas, &count))) return false;
  bool found = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* registered = reinterpret_cast<const char*>(schemas[i].Path);
    std::printf("  provider %s \"%s\" at %s\n", torven::bioapi::UuidToText(schemas[i].BSPUuid).c_str(),
                schemas[i].BSPDescription, registered);
    if (path == registered) {
      std::memcpy(uuid, schemas[i].BSPUuid, sizeof uuid);
      found = true;
    }
    BioAPI_Free(schemas[i].Path);
    BioAPI_Free(schemas[i].BSPSupportedFormats);
  }
  BioAPI_Free(schemas);
  return found;
}

int Run(const std::string& path) {
  if (!Report("BioAPI_Init (2.0)", BioAPI_Init(BioAPI_VERSION_2_0))) return 1;
  BioAPI_UUID uuid{};
  if (!FindProvider(path, uuid)) return 1;
  // The fake's control panel: a unit to report and a record to hand out.
  auto provider = torven::platform::Module::Load(path);
  if (!provider) return 1;
  auto* fake = reinterpret_cast<FakeBsp_Control_t>((*provider)->Resolve("FakeBsp_Control"))();
  fake->SetUnitsInsertedAtLoad({0x2A});
  fake->SetBirData({0x10, 0x20, 0x30, 0x40}, {});

  if (!Report("BioAPI_BSPLoad", BioAPI_BSPLoad(&uuid, PrintEvent, nullptr))) return 1;
  const BioAPI_UNIT_LIST_ELEMENT units[] = {{BioAPI_CATEGORY_SENSOR, 0x2A}};
  BioAPI_HANDLE handle = 0;
  if (!Report("BioAPI_BSPAttach (unit 0x2A)", BioAPI_BSPAttach(&uuid, BioAPI_VERSION_2_0, units, 1, &handle))) {
    return 1;
  }
  std::printf("  attachment handle 0x%08X\n", handle);
  BioAPI_BIR_HANDLE captured = 0;
  Report("BioAPI_Capture (dispatched)", BioAPI_Capture(handle, BioAPI_PURPOSE_VERIFY, 0, nullptr, &captured, -1,
                                                       nullptr));
  BioAPI_BIR bir{};
  if (Report("BioAPI_GetBIRFromHandle (dispatched, copied)", BioAPI_GetBIRFromHandle(handle, captured, &bir))) {
    std::printf("  record: %u bytes of biometric data in framework memory\n", bir.BiometricData.Length);
    BioAPI_Free(bir.BiometricData.Data);
  }
  Report("BioAPI_BSPDetach", BioAPI_BSPDetach(handle));
  Report("BioAPI_Cancel on the detached handle", BioAPI_Cancel(handle), BioAPIERR_INVALID_BSP_HANDLE);
  Report("BioAPI_BSPUnload", BioAPI_BSPUnload(&uuid, PrintEvent, nullptr));
  return Report("BioAPI_Terminate", BioAPI_Terminate()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace tools = torven::platform::tools;
  constexpr std::string_view kUsage = "usage: bioapi_demo install PATH | run PATH\n";
  if (const auto answered = tools::AnswerHelpOrUnknownOption("bioapi_demo", argc, argv, kUsage, {}, std::cout,
                                                             std::cerr)) {
    return *answered;
  }
  const bool install = argc == 3 && std::strcmp(argv[1], "install") == 0;
  if (!install && !(argc == 3 && std::strcmp(argv[1], "run") == 0)) {
    std::cerr << kUsage;
    return tools::kExitUsage;
  }
  // Installing sets the machine up; a run only uses what is installed.
  if (!tools::PrepareMachineRoot("bioapi_demo", install ? tools::RootUse::kSetUp : tools::RootUse::kRead, std::cerr)) {
    return tools::kExitFailed;
  }
  return install ? Install(argv[2]) : Run(argv[2]);
}
