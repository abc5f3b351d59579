// Both provider modules as an application meets them: registered through
// the installer's provider step, loaded by NvBioAPI.dll from the registry
// path, with a simulated sensor behind each build's own driver.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "bioapi/bioapi.h"
#include "bioapi/uuid_text.h"
#include "setup/trvinstall/provider_registration.h"
#include "tests/veinprovider/provider/framework_entries.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::testing {
namespace {

// The names of the functions an ELF module exports.
std::set<std::string> ExportedFunctions(const std::string& path) {
  // The whole file is read into memory first, because the offsets in the ELF headers count from
  // the start of the file.
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  Elf64_Ehdr header{};
  // Headers and symbols are copied out with memcpy instead of being read through cast pointers,
  // since a byte buffer promises no alignment for them at arbitrary file offsets.
  std::memcpy(&header, bytes.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::set<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    // In a dynamic symbol table, sh_link is the index of the section holding its strings, and each
    // st_name is a byte offset into that section.
    const char* strings = bytes.data() + sections[section.sh_link].sh_offset;
    // The bound asks for a whole entry, so a partial one at the end is not read. An Elf64_Sym
    // takes 24 bytes, so a section of 72 bytes gives entries at 0, 24 and 48.
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
      // Functions the module merely imports stand in the same table with an undefined section
      // index; without this test they would be counted as exports.
      if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC) {
        names.insert(strings + symbol.st_name);
      }
    }
  }
  return names;
}

// One row of the parameterised suite: driver and module set up the fixture, name becomes the
// test's suffix, and uuid, version and formats are what the module must report.
struct ModuleBuild {
  const char* name;
  SensorDriver driver;
  const char* module;
  const char* uuid;
  const char* version;
  std::uint32_t formats;
};

// Kept at namespace scope because the handler is registered with a null context and has no other
// way to reach the test. The test clears it before loading.
std::vector<HeardEvent> app_heard;

// Notes only whether a schema came with the event, so the pointer is not kept after the callback
// returns.
BioAPI_RETURN AppHandler(const BioAPI_UUID*, BioAPI_UNIT_ID unit_id, void*, const BioAPI_UNIT_SCHEMA* schema,
                         BioAPI_EVENT event) {
  app_heard.push_back({unit_id, event, schema != nullptr});
  return BioAPI_OK;
}

class FrameworkRoadTest : public ProviderModuleTest, public ::testing::WithParamInterface<ModuleBuild> {
 protected:
  FrameworkRoadTest() : ProviderModuleTest({.driver = GetParam().driver, .module = GetParam().module}) {}
};

TEST_P(FrameworkRoadTest, ExportsExactlyTheFortyProviderEntryPoints) {
  const std::set<std::string> exported = ExportedFunctions(GetParam().module);
  // Count and prefix work together: an extra helper raises the count, and a helper in place of an
  // entry point fails the prefix check.
  EXPECT_EQ(exported.size(), 40u);
  EXPECT_TRUE(std::all_of(exported.begin(), exported.end(), [](const std::string& name) {
    return name.starts_with("BioSPI_");
  }));
  EXPECT_TRUE(exported.contains("BioSPI_ProcessWithAuxBIR"));
  EXPECT_TRUE(exported.contains("BioSPI_Util_GetBSPSchema"));
}

TEST_P(FrameworkRoadTest, AnApplicationLoadsAttachesQueriesAndControlsTheProvider) {
  // The sensor is plugged in before the load, so that the load itself has one insert event to
  // report.
  const PluggedSensor sensor = Plug();
  const platform::tools::RegisteredProvider registered =
      platform::tools::RegisterProvider({GetParam().module, NV_BIOAPI_MODULE});
  ASSERT_TRUE(registered.ok) << registered.failed_step;
  EXPECT_EQ(registered.uuid, GetParam().uuid);

  BioAPI_BSP_SCHEMA schema{};
  ASSERT_EQ(sp().Util_GetBSPSchema(&schema), BioAPI_OK);
  EXPECT_STREQ(schema.ProductVersion, GetParam().version);
  EXPECT_EQ(schema.NumSupportedFormats, GetParam().formats);
  EXPECT_EQ(schema.Operations, 0x5407DEu);

  // Its member initialisers load the module and bind the entries on construction, so it is
  // declared after the registration and not at the top.
  Framework framework;
  app_heard.clear();
  ASSERT_EQ(framework.Init(BioAPI_VERSION_2_0), BioAPI_OK);
  ASSERT_EQ(framework.BSPLoad(uuid(), AppHandler, nullptr), BioAPI_OK);
  ASSERT_EQ(app_heard.size(), 1u);
  EXPECT_EQ(app_heard[0].unit_id, sensor.instance_id);
  EXPECT_EQ(app_heard[0].event, BioAPI_NOTIFY_INSERT);

  BioAPI_HANDLE handle = 0;
  ASSERT_EQ(framework.BSPAttach(uuid(), BioAPI_VERSION_2_0, nullptr, 0, &handle), BioAPI_OK);
  BioAPI_UNIT_SCHEMA* units = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(framework.QueryUnits(uuid(), &units, &count), BioAPI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(units[0].UnitId, sensor.instance_id);
  EXPECT_EQ(std::memcmp(units[0].BSPUuid, *uuid(), 16), 0);
  // The array belongs to the caller once QueryUnits returns, and goes back through the framework's
  // own Free after the last read of units[0].
  EXPECT_EQ(framework.Free(units), BioAPI_OK);

  std::uint8_t on[2] = {1, 3};
  const BioAPI_DATA set{2, on};
  BioAPI_DATA evaluation{};
  EXPECT_EQ(framework.ControlUnit(handle, sensor.instance_id, 0x201, &set, nullptr), BioAPI_OK);
  ASSERT_EQ(framework.ControlUnit(handle, sensor.instance_id, 0x202, &set, &evaluation), BioAPI_OK);
  // The length is asserted before the bytes are compared, so a shorter answer stops the test
  // instead of being read past its end.
  ASSERT_EQ(evaluation.Length, 4u);
  EXPECT_EQ(std::memcmp(evaluation.Data, "\xFF\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(framework.Free(evaluation.Data), BioAPI_OK);

  // Teardown mirrors the setup in reverse, and BSPUnload gets the same handler and context that
  // BSPLoad was given.
  EXPECT_EQ(framework.BSPDetach(handle), BioAPI_OK);
  EXPECT_EQ(framework.BSPUnload(uuid(), AppHandler, nullptr), BioAPI_OK);
  EXPECT_EQ(framework.Terminate(), BioAPI_OK);
}

// The last argument names each instance after its module instead of its index, which keeps
// failures readable; GoogleTest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Builds, FrameworkRoadTest,
    ::testing::Values(ModuleBuild{"NvVeinSP64", SensorDriver::kNtvCap64, NV_VEIN_SP64_MODULE,
                            "{e41a9357-67df-44d5-80e3-64935d21b642}", "01-02", 4},
                      ModuleBuild{"NvVeinSP", SensorDriver::kNtvCap, NV_VEIN_SP_MODULE,
                            "{85b448bf-36a6-4843-b34b-bcdfef45d1d7}", "01-01", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torven::testing
