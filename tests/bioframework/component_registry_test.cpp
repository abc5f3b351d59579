/*
 * Checks how biometric components are registered, listed and removed through the BioAPI calls. A
 * test fills a schema, installs it, and then looks at the result from two sides: the raw registry
 * values under the component's UUID key, and the schemas that enumeration rebuilds from them.
 * Enumeration hands out memory that the caller must release piece by piece, nested buffers as well
 * as the array. The remaining tests cover damaged or missing keys, the limits on names, paths and
 * format counts, and the error code for each bad argument.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bioapi/uuid_text.h"
#include "platform/registry.h"
#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

using platform::registry::Access;
using platform::registry::Hive;
using platform::registry::Key;

constexpr const char* kBspRoot = "Software\\NORTAVI\\BioAPI\\BSP";

// Holds one complete provider schema that the tests alter before installing. The schema only
// points at path_ and formats_, so both have to stay alive and in place while it is used.
class ComponentRegistryTest : public FrameworkTest {
 protected:
  ComponentRegistryTest() : formats_{{0x0037, 0x0104}, {0x0037, 0x0204}} {
    std::memcpy(schema_.BSPUuid, uuid_.bytes, sizeof schema_.BSPUuid);
    std::strcpy(schema_.BSPDescription, "Biometric Service Provider");
    // Points into the string's own buffer. Assigning a new value to path_ can move that buffer, so
    // a test that does so must set Path again.
    schema_.Path = reinterpret_cast<std::uint8_t*>(path_.data());
    schema_.SpecVersion = 0x20;
    std::strcpy(schema_.ProductVersion, "01-02");
    std::strcpy(schema_.Vendor, "Nortavi, Ltd.");
    schema_.BSPSupportedFormats = formats_;
    schema_.NumSupportedFormats = 2;
    schema_.FactorsMask = 0x40000000;
    schema_.Operations = 0x5407DE;
    schema_.Options = 0x30;
    // The negative and extreme numbers here are deliberate: the registry keeps them as unsigned
    // DWORDs, and the round trip has to bring back the sign and the full range.
    schema_.PayloadPolicy = -1;
    schema_.DefaultVerifyTimeout = 0x7FFFFFFF;
    schema_.DefaultCaptureTimeout = -5;
    schema_.MaxIdentify = 0xFFFFFFFF;
  }

  BioAPI_RETURN Install(BioAPI_INSTALL_ACTION action) {
    BioAPI_INSTALL_ERROR error;
    // The record is filled with 0x55 first, so a call that leaves it untouched shows up: the code
    // would not match the result, and the text would have no terminator within the 7 characters
    // allowed.
    std::memset(&error, 0x55, sizeof error);
    const BioAPI_RETURN result = BioAPI_Util_InstallBSP(action, &error, &schema_);
    EXPECT_EQ(error.ErrorCode, result);
    EXPECT_LE(std::strlen(error.ErrorString), 7u);
    return result;
  }

  std::string KeyPath() const { return std::string(kBspRoot) + "\\" + bioapi::UuidToText(uuid_.bytes); }
  bool Registered() const { return Key::Open(Hive::kLocalMachine, KeyPath(), Access::kRead).ok(); }

  // Returns copies of the listed schemas for counting and comparing, after releasing everything
  // the call allocated. A test that needs Path or the formats must call BioAPI_EnumBSPs itself,
  // because both are null in the copies.
  std::vector<BioAPI_BSP_SCHEMA> Enumerate(BioAPI_RETURN expected = BioAPI_OK) {
    // Neither start value is a plausible answer, so outputs that a failing call does not reset are
    // noticed. The call must set count to 0 and array to null even when it returns an error, or
    // the range below would be invalid.
    BioAPI_BSP_SCHEMA* array = reinterpret_cast<BioAPI_BSP_SCHEMA*>(1);
    std::uint32_t count = 99;
    EXPECT_EQ(BioAPI_EnumBSPs(&array, &count), expected);
    std::vector<BioAPI_BSP_SCHEMA> schemas(array, array + count);
    for (auto& schema : schemas) {
      // Path and the format list are separate allocations, which releasing the array does not
      // cover.
      EXPECT_EQ(BioAPI_Free(schema.Path), BioAPI_OK);
      EXPECT_EQ(BioAPI_Free(schema.BSPSupportedFormats), BioAPI_OK);
      schema.Path = nullptr;
      schema.BSPSupportedFormats = nullptr;
    }
    if (count == 0) {
      EXPECT_EQ(array, nullptr);
    }
    // Also runs when array is null, so releasing a null pointer is expected to return BioAPI_OK.
    EXPECT_EQ(BioAPI_Free(array), BioAPI_OK);
    return schemas;
  }

  TestUuid uuid_{7};
  std::string path_ = "/opt/torven/NvVeinSP64.dll";
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT formats_[2];
  BioAPI_BSP_SCHEMA schema_{};
};

// One row of the install table: the actions in before must all succeed and set up the starting
// state, then action is tried and its result and the presence of the key are compared.
struct InstallCase {
  const char* name;
  std::vector<BioAPI_INSTALL_ACTION> before;
  BioAPI_INSTALL_ACTION action;
  BioAPI_RETURN expected;
  bool registered_after;
};

TEST_F(ComponentRegistryTest, InstallRefreshAndUninstall) {
  const std::vector<InstallCase> cases = {
      {"install creates the key tree from the root", {}, 1, BioAPI_OK, true},
      {"install over an installed one", {1}, 1, BioAPI_OK, true},
      {"refresh of one never installed", {}, 2, BioAPIERR_INTERNAL_ERROR, false},
      {"refresh of an installed one", {1}, 2, BioAPI_OK, true},
      {"uninstall of one never installed", {}, 3, BioAPIERR_INTERNAL_ERROR, false},
      {"uninstall of an installed one", {1}, 3, BioAPI_OK, false},
      {"an unknown action writes nothing", {}, 4, BioAPIERR_INVALID_DATA, false},
  };
  // The rows share one registry, so each must start with the component unregistered. The uninstall
  // at the end of the loop restores that for rows which leave the key behind.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    for (const BioAPI_INSTALL_ACTION action : test.before) ASSERT_EQ(Install(action), BioAPI_OK);
    EXPECT_EQ(Install(test.action), test.expected);
    EXPECT_EQ(Registered(), test.registered_after);
    if (Registered()) {
      ASSERT_EQ(Install(3), BioAPI_OK);
    }
  }
}

TEST_F(ComponentRegistryTest, UninstallRefusesAKeyWithOptionSubkeys) {
  ASSERT_EQ(Install(1), BioAPI_OK);
  // A subkey under the component's key makes the uninstall fail, and the key stays registered; the
  // uninstall does not delete a whole tree.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, KeyPath() + "\\Custom", Access::kAll).ok());
  EXPECT_EQ(Install(3), BioAPIERR_INTERNAL_ERROR);
  EXPECT_TRUE(Registered());
}

TEST_F(ComponentRegistryTest, InstallWritesTheLayoutInstallersUse) {
  ASSERT_EQ(Install(1), BioAPI_OK);
  auto key = Key::Open(Hive::kLocalMachine, KeyPath(), Access::kRead);
  ASSERT_TRUE(key.ok());
  // The order matters as well as the names, because each value is looked up by its index. There
  // are 19 fixed values, then an owner and a type for each format: 19 + 2 * 2 = 23.
  const std::vector<std::string> names = {
      "BSPUuid", "BSPDescription", "Path", "SpecVersion", "ProductVersion", "Vendor", "NumSupportedFormats",
      "FactorsMask", "Operations", "Options", "PayloadPolicy", "MaxPayloadSize", "DefaultVerifyTimeout",
      "DefaultIdentifyTimeout", "DefaultCaptureTimeout", "DefaultEnrollTimeout", "DefaultCalibrateTimeout",
      "MaxBSPDbSize", "MaxIdentify", "BSPSupportedFormats_FormatOwner1", "BSPSupportedFormats_FormatType1",
      "BSPSupportedFormats_FormatOwner2", "BSPSupportedFormats_FormatType2"};
  for (std::uint32_t index = 0; index < names.size(); ++index) {
    char name[64];
    std::uint32_t length = sizeof name;
    std::uint32_t size = 0;
    // Null data with a size pointer asks only for the name and the size. length goes in as the
    // buffer size and comes back as the name's length, so it is set again on each pass.
    ASSERT_TRUE(key->EnumValue(index, name, &length, nullptr, nullptr, &size).ok());
    EXPECT_EQ(std::string(name, length), names[index]) << "value " << index;
  }
  std::uint32_t value = 0;
  // The suffixes count from 1, so FormatType2 comes from formats_[1], whose type is 0x0204.
  ASSERT_TRUE(key->GetDword("BSPSupportedFormats_FormatType2", &value).ok());
  EXPECT_EQ(value, 0x0204u);
  ASSERT_TRUE(key->GetDword("PayloadPolicy", &value).ok());
  EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(ComponentRegistryTest, EnumerationReadsBackWhatWasInstalled) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  ASSERT_EQ(Install(1), BioAPI_OK);
  BioAPI_BSP_SCHEMA* array = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(BioAPI_EnumBSPs(&array, &count), BioAPI_OK);
  ASSERT_EQ(count, 1u);
  // A reference into the returned array, so the array has to be released last, after Path and the
  // format list have been read through it.
  const BioAPI_BSP_SCHEMA& read = array[0];
  EXPECT_EQ(std::memcmp(read.BSPUuid, uuid_.bytes, 16), 0);
  EXPECT_STREQ(read.BSPDescription, "Biometric Service Provider");
  EXPECT_STREQ(reinterpret_cast<const char*>(read.Path), path_.c_str());
  EXPECT_EQ(read.SpecVersion, 0x20);
  EXPECT_STREQ(read.ProductVersion, "01-02");
  EXPECT_STREQ(read.Vendor, "Nortavi, Ltd.");
  ASSERT_EQ(read.NumSupportedFormats, 2u);
  EXPECT_EQ(read.BSPSupportedFormats[1].FormatOwner, 0x0037);
  EXPECT_EQ(read.BSPSupportedFormats[1].FormatType, 0x0204);
  EXPECT_EQ(read.FactorsMask, 0x40000000u);
  EXPECT_EQ(read.Operations, 0x5407DEu);
  EXPECT_EQ(read.Options, 0x30u);
  EXPECT_EQ(read.PayloadPolicy, -1);
  EXPECT_EQ(read.DefaultVerifyTimeout, 0x7FFFFFFF);
  EXPECT_EQ(read.DefaultCaptureTimeout, -5);
  EXPECT_EQ(read.MaxIdentify, 0xFFFFFFFFu);
  EXPECT_EQ(BioAPI_Free(read.Path), BioAPI_OK);
  EXPECT_EQ(BioAPI_Free(read.BSPSupportedFormats), BioAPI_OK);
  EXPECT_EQ(BioAPI_Free(array), BioAPI_OK);
}

TEST_F(ComponentRegistryTest, EnumerationOfEmptyMissingAndBadRegistries) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  // A missing BSP key is an error, while a key that exists without subkeys is an empty list and
  // succeeds.
  Enumerate(BioAPIERR_INTERNAL_ERROR);  // no BSP key at all
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, kBspRoot, Access::kAll).ok());
  EXPECT_TRUE(Enumerate().empty());

  // One name that is too long fails the whole enumeration instead of being skipped, so it has to
  // be deleted before the next case can succeed.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, std::string(kBspRoot) + "\\" + std::string(40, 'x'), Access::kAll).ok());
  Enumerate(BioAPIERR_INTERNAL_ERROR);
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, kBspRoot, Access::kAll)->DeleteKey(std::string(40, 'x')).ok());
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, std::string(kBspRoot) + "\\" + std::string(39, 'x'), Access::kAll).ok());
  // With its terminator a 39-character name takes 40 bytes. The key has no values and its name is
  // no UUID, yet it still yields a schema, so enumeration does not demand a complete entry.
  EXPECT_EQ(Enumerate().size(), 1u) << "a 39-character name fits";

  BioAPI_BSP_SCHEMA* array = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(BioAPI_EnumBSPs(nullptr, &count), BioAPIERR_INVALID_OUTPUT_POINTER);
  EXPECT_EQ(BioAPI_EnumBSPs(&array, nullptr), BioAPIERR_INVALID_OUTPUT_POINTER);
}

TEST_F(ComponentRegistryTest, FormatCountsBeyondTheLimitAreRefused) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  ASSERT_EQ(Install(1), BioAPI_OK);
  auto key = Key::Open(Hive::kLocalMachine, KeyPath(), Access::kAll);
  // 64 is the highest count accepted, even though only two formats are stored: the values missing
  // for the other 62 do not make enumeration fail.
  ASSERT_TRUE(key->SetDword("NumSupportedFormats", 64).ok());
  EXPECT_EQ(Enumerate().size(), 1u);
  ASSERT_TRUE(key->SetDword("NumSupportedFormats", 65).ok());
  Enumerate(BioAPIERR_INTERNAL_ERROR);
  // The largest DWORD must be refused like 65, before it can be used to work out the size of an
  // allocation.
  ASSERT_TRUE(key->SetDword("NumSupportedFormats", 0xFFFFFFFF).ok());
  Enumerate(BioAPIERR_INTERNAL_ERROR);

  // Installing has the same limit but reports a bad input pointer. formats_ has just two entries,
  // so the count must be refused before the list is read.
  schema_.NumSupportedFormats = 65;
  EXPECT_EQ(Install(1), BioAPIERR_INVALID_INPUT_POINTER);
}

TEST_F(ComponentRegistryTest, InstallChecksItsArguments) {
  // Called directly because Install always passes an error record.
  EXPECT_EQ(BioAPI_Util_InstallBSP(1, nullptr, &schema_), BioAPIERR_INVALID_POINTER);
  BioAPI_INSTALL_ERROR error{};
  EXPECT_EQ(BioAPI_Util_InstallBSP(1, &error, nullptr), BioAPIERR_INVALID_INPUT_POINTER);
  // A null schema gives a different code here than for BSPs one line above.
  EXPECT_EQ(BioAPI_Util_InstallBFP(1, &error, nullptr), BioAPIERR_INVALID_POINTER);
  schema_.Path = nullptr;
  EXPECT_EQ(Install(1), BioAPIERR_INVALID_INPUT_POINTER);
  schema_.Path = reinterpret_cast<std::uint8_t*>(path_.data());
  schema_.BSPSupportedFormats = nullptr;
  EXPECT_EQ(Install(1), BioAPIERR_INVALID_INPUT_POINTER);
  // The list is still null; with a count of 0 it is not needed, and the install writes no format
  // values, as the last check confirms.
  schema_.NumSupportedFormats = 0;
  EXPECT_EQ(Install(1), BioAPI_OK) << "no formats need no list";
  EXPECT_FALSE(Key::Open(Hive::kLocalMachine, KeyPath(), Access::kRead)->QueryValue(
                   "BSPSupportedFormats_FormatOwner1", nullptr, nullptr, nullptr).ok());
}

TEST_F(ComponentRegistryTest, FunctionProvidersRoundTrip) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  BioAPI_BFP_SCHEMA bfp{};
  std::memcpy(bfp.BFPUuid, uuid_.bytes, 16);
  bfp.BFPCategory = 4;
  std::strcpy(bfp.BFPDescription, "matching");
  bfp.Path = reinterpret_cast<std::uint8_t*>(path_.data());
  bfp.BFPSupportedFormats = formats_;
  // Only the first of the two entries in formats_ is installed, so the type read back further down
  // is 0x0104.
  bfp.NumSupportedFormats = 1;
  bfp.BFPPropertyID[0] = 0x99;
  std::uint8_t property[3] = {4, 5, 6};
  bfp.BFPProperty = {sizeof property, property};
  BioAPI_INSTALL_ERROR error{};
  ASSERT_EQ(BioAPI_Util_InstallBFP(1, &error, &bfp), BioAPI_OK);

  BioAPI_BFP_SCHEMA* array = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(BioAPI_EnumBFPs(&array, &count), BioAPI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(array[0].BFPCategory, 4u);
  EXPECT_STREQ(array[0].BFPDescription, "matching");
  EXPECT_EQ(array[0].BFPPropertyID[0], 0x99);
  ASSERT_EQ(array[0].BFPProperty.Length, 3u);
  EXPECT_EQ(std::memcmp(array[0].BFPProperty.Data, property, 3), 0);
  ASSERT_EQ(array[0].NumSupportedFormats, 1u);
  EXPECT_EQ(array[0].BFPSupportedFormats[0].FormatType, 0x0104);
  // Each provider owns three buffers besides its place in the array: the path, the formats and the
  // property data.
  BioAPI_Free(array[0].Path);
  BioAPI_Free(array[0].BFPSupportedFormats);
  BioAPI_Free(array[0].BFPProperty.Data);
  BioAPI_Free(array);

  EXPECT_EQ(BioAPI_Util_InstallBFP(3, &error, &bfp), BioAPI_OK);
  // After the only provider is removed, enumeration succeeds with a count of 0 instead of
  // reporting a missing key, unlike the BSP case where the parent key never existed.
  EXPECT_EQ(BioAPI_EnumBFPs(&array, &count), BioAPI_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(ComponentRegistryTest, APathLongerThan259CharactersCannotBeLoaded) {
  ASSERT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
  // Slash included, the path has 260 characters, one more than a registry string may have to be
  // read back. The install stores it without complaint, so the fault first shows when the provider
  // is loaded.
  path_ = "/" + std::string(259, 'p');
  schema_.Path = reinterpret_cast<std::uint8_t*>(path_.data());
  ASSERT_EQ(Install(1), BioAPI_OK);
  EXPECT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, nullptr), BioAPIERR_BSP_LOAD_FAIL);
}

}  // namespace
}  // namespace torven::testing
