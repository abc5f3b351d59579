// Records going out encrypted and coming in decrypted, through the probe
// module over the real security wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::testing {
namespace {


struct CipherCase {
  std::uint32_t cipher;
  std::uint32_t encrypted_length;  // of a 512-byte template
};

class RecordsTest : public ProviderModuleTest, public ::testing::WithParamInterface<CipherCase> {
 protected:
  // The parameter's cipher is the default, but a derived fixture can pass other options, as the
  // one without provisioning does.
  explicit RecordsTest(const ProviderModuleOptions& options = {.cipher = GetParam().cipher})
      : ProviderModuleTest(options) {
    EXPECT_EQ(Load(), BioAPI_OK);
    // The sensor category is marked as not included, so the session works on records without a
    // sensor unit.
    EXPECT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), BioAPI_OK);
  }
  ~RecordsTest() override { (void)Unload(); }

  // Stores a plain 512-byte processed record filled with one byte value. Different fills keep
  // several templates apart, and the known byte lets a test see that the data was changed.
  BioAPI_BIR_HANDLE StoreTemplate(std::uint8_t fill = 0x5A) {
    std::vector<std::uint8_t> data(512, fill);
    BioAPI_BIR bir{};
    bir.Header.HeaderVersion = 0x20;
    bir.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
    bir.Header.Purpose = BioAPI_PURPOSE_ENROLL;
    bir.BiometricData = {512, data.data()};
    BioAPI_BIR_HANDLE handle = 0;
    EXPECT_EQ(StoreRecord(kHandle, bir, handle), BioAPI_OK);
    return handle;
  }

  // The record of `handle` as the provider hands it out (its data freed by the caller).
  BioAPI_BIR Encrypted(BioAPI_BIR_HANDLE handle) {
    BioAPI_BIR bir{};
    // A successful call uses up the handle, so it can be asked for only once per stored record.
    EXPECT_EQ(sp().GetBIRFromHandle(kHandle, handle, &bir), BioAPI_OK);
    return bir;
  }
};

TEST_P(RecordsTest, RecordsLeaveEncryptedAndTheirHandleGoes) {
  const BioAPI_BIR_HANDLE handle = StoreTemplate();
  BioAPI_BIR_HEADER header{};
  EXPECT_EQ(sp().GetHeaderFromHandle(kHandle, handle, &header), BioAPI_OK);
  EXPECT_EQ(header.Purpose, BioAPI_PURPOSE_ENROLL);

  BioAPI_BIR bir = Encrypted(handle);
  // Block padding adds a whole block when the data already fills its last one: 512 + 16 = 528 with
  // 16-byte blocks, 512 + 8 = 520 with 8-byte blocks.
  EXPECT_EQ(bir.BiometricData.Length, GetParam().encrypted_length);
  EXPECT_EQ(bir.Header.Type & BioAPI_BIR_DATA_TYPE_ENCRYPTED, BioAPI_BIR_DATA_TYPE_ENCRYPTED);
  EXPECT_NE(static_cast<std::uint8_t*>(bir.BiometricData.Data)[0], 0x5A);
  EXPECT_EQ(sp().Free(bir.BiometricData.Data), BioAPI_OK);
  EXPECT_EQ(sp().GetBIRFromHandle(kHandle, handle, &bir), 0x0100011Cu) << "the first call freed it";
}

TEST_P(RecordsTest, InputRecordsAreDecryptedFromPrivateCopiesAndNeverWritten) {
  // Two members encrypted for this program, one that is not a record of its
  // key: the call goes on past it.
  BioAPI_BIR members[3] = {Encrypted(StoreTemplate(1)), Encrypted(StoreTemplate(2)), {}};
  // 528 divides by both 16 and 8, so the length fits the blocks of either cipher and it is the
  // content that fails to decrypt.
  std::vector<std::uint8_t> garbage(528, 0xEE);
  // The copied header makes the garbage claim to be an encrypted record like its neighbours.
  members[2].Header = members[0].Header;
  members[2].BiometricData = {528, garbage.data()};
  std::uint8_t signature[4] = {1, 2, 3, 4};
  members[1].SecurityBlock = {4, signature};
  // The bytes are copied here and the structures below, because comparing the structures alone
  // would show a changed pointer or length but not data rewritten in place.
  std::vector<std::vector<std::uint8_t>> data_before;
  for (const BioAPI_BIR& member : members) {
    const auto* bytes = static_cast<const std::uint8_t*>(member.BiometricData.Data);
    data_before.emplace_back(bytes, bytes + member.BiometricData.Length);
  }
  BioAPI_BIR members_before[3];
  std::memcpy(members_before, members, sizeof members);

  BioAPI_BIR_ARRAY_POPULATION array{3, members};
  const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
  BioAPI_BIR_HANDLE processed_handle = StoreTemplate(3);
  const BioAPI_INPUT_BIR processed{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &processed_handle}};
  uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  // The expected code comes from the later format check. A call that stopped at the undecryptable
  // third member would end with a code of the wrapper instead.
  EXPECT_EQ(sp().IdentifyMatch(kHandle, 0, &processed, &population, 3, 0, 1, &count, &candidates, -1), 0x01000113u)
      << "past the decryption, at the probe's format (none given)";

  EXPECT_EQ(std::memcmp(members_before, members, sizeof members), 0) << "the caller's records are not written";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(data_before[i].data(), members[i].BiometricData.Data, data_before[i].size()), 0);
  }

  // A whole input record that does not decrypt ends the call with the wrapper's code.
  const BioAPI_INPUT_BIR foreign{BioAPI_FULLBIR_INPUT, {.BIR = &members[2]}};
  BioAPI_BIR_HANDLE out = 0;
  // Only the top byte is compared: it marks the code as the wrapper's, while the low part may
  // differ by cause.
  EXPECT_EQ(sp().Process(kHandle, &foreign, nullptr, &out) & 0xFF000000u, 0x08000000u);
  const BioAPI_INPUT_BIR own{BioAPI_FULLBIR_INPUT, {.BIR = &members[0]}};
  EXPECT_EQ(sp().Process(kHandle, &own, nullptr, &out), 0x01000113u) << "past the decryption, at the format";
  // Only the first two members hold memory the provider handed out; the third points into the
  // local vector and must not go to Free.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(sp().Free(members[i].BiometricData.Data), BioAPI_OK);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, RecordsTest,
                         ::testing::Values(CipherCase{0x6610, 528}, CipherCase{0x6603, 520}),
                         [](const auto& info) { return info.param.cipher == 0x6610 ? "Aes256" : "TripleDes"; });

class UnencryptableRecordsTest : public RecordsTest {
 protected:
  // The cipher stays at the option's default, since the host is not provisioned and the
  // parameter's values are not used. Load and Attach are still expected to succeed, so the failure
  // shows up only at encryption.
  UnencryptableRecordsTest() : RecordsTest({.provisioned = false}) {}
};

TEST_P(UnencryptableRecordsTest, ARecordTheWrapperCannotEncryptStays) {
  const BioAPI_BIR_HANDLE handle = StoreTemplate();
  BioAPI_BIR bir{};
  const BioAPI_RETURN result = sp().GetBIRFromHandle(kHandle, handle, &bir);
  EXPECT_EQ(result & 0xFF000000u, 0x08000000u) << std::hex << result;
  // The output stays empty on failure, so the caller has nothing to free.
  EXPECT_EQ(bir.BiometricData.Data, nullptr);
  BioAPI_BIR_HEADER header{};
  // The handle is given up only after a successful hand-out; otherwise a failed encryption would
  // lose the template.
  EXPECT_EQ(sp().GetHeaderFromHandle(kHandle, handle, &header), BioAPI_OK) << "the template is still there";
}

INSTANTIATE_TEST_SUITE_P(NoKey, UnencryptableRecordsTest, ::testing::Values(CipherCase{0x6610, 0}));

}  // namespace
}  // namespace torven::testing
