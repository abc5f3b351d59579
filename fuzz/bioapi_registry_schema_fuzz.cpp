// Fuzz target of the framework's reading of the component registry: any
// values another program left under a BSP or BFP key (types, sizes, counts)
// must be read into schemas or refused, without a crash, an overrun or a
// leak. Each input is a list of values written into one BSP and one BFP key
// before both kinds are enumerated:
//   [name selector][type selector][length (2 bytes, little-endian)][data]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "bioframework/nvbioapi/component_registry.h"
#include "bioframework/nvbioapi/framework_memory.h"
#include "bioframework/nvbioapi/provider_lifecycle.h"
#include "fuzz/fuzz_machine_root.h"
#include "platform/registry.h"

namespace {

using torven::platform::registry::Access;
using torven::platform::registry::Hive;
using torven::platform::registry::Key;

const std::vector<std::string>& ValueNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {
        "BSPUuid", "BSPDescription", "Path", "SpecVersion", "ProductVersion", "Vendor", "NumSupportedFormats",
        "FactorsMask", "Operations", "Options", "PayloadPolicy", "MaxPayloadSize", "DefaultVerifyTimeout",
        "MaxIdentify", "BFPUuid", "BFPCategory", "BFPDescription", "BFPPropertyID", "BFPProperty"};
    for (int i = 1; i <= 66; ++i) {
      for (const char* kind : {"BSP", "BFP"}) {
        list.push_back(std::string(kind) + "SupportedFormats_FormatOwner" + std::to_string(i));
        list.push_back(std::string(kind) + "SupportedFormats_FormatType" + std::to_string(i));
      }
    }
    return list;
  }();
  return names;
}

constexpr torven::platform::registry::ValueType kTypes[] = {
    torven::platform::registry::kRegDword, torven::platform::registry::kRegSz,
    torven::platform::registry::kRegBinary, torven::platform::registry::kRegQword};

// A machine root of its own for the whole run, with the framework up.
void Prepare() {
  static const bool ready = [] {
    torven::fuzzing::PrepareFuzzMachineRoot();
    return torven::bioframework::InitFramework(BioAPI_VERSION_2_0) == BioAPI_OK;
  }();
  if (!ready) std::abort();
}

template <class Schema>
void FreeAll(Schema* schemas, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    (void)torven::bioframework::FreeFrameworkBlock(schemas[i].Path);
    if constexpr (std::is_same_v<Schema, BioAPI_BSP_SCHEMA>) {
      (void)torven::bioframework::FreeFrameworkBlock(schemas[i].BSPSupportedFormats);
    } else {
      (void)torven::bioframework::FreeFrameworkBlock(schemas[i].BFPSupportedFormats);
      (void)torven::bioframework::FreeFrameworkBlock(schemas[i].BFPProperty.Data);
    }
  }
  (void)torven::bioframework::FreeFrameworkBlock(schemas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  auto base = Key::Create(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI", Access::kAll);
  if (!base || !base->DeleteTree("").ok()) std::abort();
  auto bsp = Key::Create(*base, "BSP\\{00000000-0000-0000-0000-000000000001}", Access::kAll);
  auto bfp = Key::Create(*base, "BFP\\{00000000-0000-0000-0000-000000000001}", Access::kAll);
  if (!bsp || !bfp) std::abort();
  std::size_t at = 0;
  while (at + 4 <= size) {
    const std::string& name = ValueNames()[data[at] % ValueNames().size()];
    const auto type = kTypes[data[at + 1] % std::size(kTypes)];
    const std::size_t length = std::min<std::size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
    const std::span<const std::uint8_t> bytes(data + at + 4, length);
    at += 4 + length;
    Key& key = name.starts_with("BFP") ? *bfp : *bsp;
    (void)key.SetValue(std::string_view(name), type, bytes);  // text that is not UTF-8 is refused; fine
  }
  BioAPI_BSP_SCHEMA* bsps = nullptr;
  BioAPI_BFP_SCHEMA* bfps = nullptr;
  std::uint32_t count = 0;
  if (torven::bioframework::EnumerateBsps(&bsps, &count) == BioAPI_OK) FreeAll(bsps, count);
  if (torven::bioframework::EnumerateBfps(&bfps, &count) == BioAPI_OK) FreeAll(bfps, count);
  return 0;
}
