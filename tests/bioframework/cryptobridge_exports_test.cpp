// NvCryptoBridge.dll through its exports, loaded afresh for each host
// program and provisioned through the installer stand-in as a setup program
// would: record encryption and decryption, the secret key and restriction
// administration, the caches, and the codes of every failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "setup/trvinstall/installer.h"
#include "platform/registry.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;

// Operation bits as CheckMode takes them. With restriction mode 5 the same bits also serve as the
// mask given to RestrictBSPFunction, so a mask of kImport refuses kImport and lets kCapture
// through.
constexpr std::uint32_t kCapture = 0x4;
constexpr std::uint32_t kVerify = 0x200;
constexpr std::uint32_t kImport = 0x800;

// Byte i is i * 31 + seed cut to eight bits, so the default starts 3, 34, 65. Because 31 is odd,
// no value repeats within 256 bytes. The result depends on the arguments alone, so a test can call
// it again to get the plaintext it expects back.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 3) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return data;
}

// Both record helpers go through wrapper(), which dereferences the loaded copy, so LoadAs must
// come first. They take their input by value because RecordOver needs a modifiable vector and the
// record points into it during the call.
class WrapperExportsTest : public WrapperTest {
 protected:
  // Writes an application's restriction mode straight into the registry, as
  // another process (or a damaged setting) would, past this process's caches.
  static void StoreRestrictionMode(const std::string& host, std::int32_t mode) {
    // A fatal assertion here leaves this helper only; the calling test runs on.
    auto password = cryptobridge::BuildSettingsPassword();
    ASSERT_TRUE(password);
    const auto identity = cryptobridge::MakeApplicationId(host);
    cryptobridge::CRegCtrl key;
    // The identity text ends in a line feed, so the registry path is built from its first
    // kIdentityKeyLength characters and not from the whole string.
    ASSERT_TRUE(key.Open(cryptobridge::ApplicationKeyPath(identity->substr(0, cryptobridge::kIdentityKeyLength)),
                         false, registry::Access::kAll));
    // The value is encrypted under the settings password, so the wrapper can decode it as one of
    // its own. The mode's range is not checked here, which lets a test plant 6 or -1, although
    // RestrictBSPFunction answers 6 with an error.
    ASSERT_TRUE(key.SetEncryptedInt(cryptobridge::kRestrictionModeValue, mode, {password->data(), password->size()}));
  }

  // Encrypts `plain` with the size query first, as the provider does; the
  // ciphertext (empty on failure, with the code in `result`).
  std::vector<std::uint8_t> Encrypt(std::vector<std::uint8_t> plain, BioAPI_RETURN* result = nullptr,
                                    BioAPI_BIR* out_record = nullptr) {
    const BioAPI_BIR input = RecordOver(plain);
    // A zeroed record has no data buffer, which makes the first EncryptBIR call a size query that
    // only fills in the length.
    BioAPI_BIR output{};
    BioAPI_RETURN code = wrapper().EncryptBIR(&input, &output);
    std::vector<std::uint8_t> cipher_text;
    if (code == BioAPI_OK) {
      // The queried length, for example 112 for 100 bytes under AES, sizes the buffer and stays in
      // the record as the capacity for the second call.
      cipher_text.resize(output.BiometricData.Length);
      output.BiometricData.Data = cipher_text.data();
      code = wrapper().EncryptBIR(&input, &output);
      cipher_text.resize(code == BioAPI_OK ? output.BiometricData.Length : 0);
    }
    if (result != nullptr) *result = code;
    // The copied record still points into cipher_text's storage, so its data pointer is good only
    // while the returned vector lives. Its header can be read at any time.
    if (out_record != nullptr) *out_record = output;
    return cipher_text;
  }
  // Decrypts `cipher_text` into a buffer of its own length.
  BioAPI_RETURN Decrypt(std::vector<std::uint8_t> cipher_text, std::vector<std::uint8_t>& plain) {
    BioAPI_BIR input = RecordOver(cipher_text);
    // RecordOver flags a record as processed only. The encrypted flag is added to match the type
    // that EncryptBIR gives its output.
    input.Header.Type |= BioAPI_BIR_DATA_TYPE_ENCRYPTED;
    // Padding makes a ciphertext longer than its plaintext, so a buffer of the ciphertext's length
    // has room for the result. The actual length is applied after the call.
    plain.assign(cipher_text.size(), 0);
    BioAPI_BIR output = RecordOver(plain);
    const BioAPI_RETURN code = wrapper().DecryptBIR(&input, &output);
    plain.resize(code == BioAPI_OK ? output.BiometricData.Length : 0);
    return code;
  }
};

TEST_F(WrapperExportsTest, AnUnprovisionedHostIsRefusedEveryOperation) {
  // Another host is provisioned first, so the refusals below come from this host having no entry
  // of its own and not from a machine without settings.
  Provision("OtherHost");
  LoadAs("Unprovisioned");
  for (std::uint32_t operation : {kCapture, kVerify, kImport, 0x100000u}) {
    EXPECT_EQ(wrapper().CheckMode(operation), 0x08000807u) << operation;
  }
  // The two paths report differently for the same host: the mode check answers 0x08000807, while
  // encryption and decryption answer 0x08000801.
  BioAPI_RETURN result = 0;
  EXPECT_TRUE(Encrypt(Pattern(16), &result).empty());
  EXPECT_EQ(result, 0x08000801u);
  std::vector<std::uint8_t> plain;
  EXPECT_EQ(Decrypt(Pattern(16), plain), 0x08000801u);
}

TEST_F(WrapperExportsTest, ProvisionedHostEncryptsAndDecryptsA512ByteRecord) {
  Provision("HostA");
  LoadAs("HostA");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0u);
  EXPECT_EQ(wrapper().CheckMode(kImport), 0x08000806u) << "mode 4 refuses Import";

  const auto plain = Pattern(512);
  BioAPI_RETURN result = 0;
  BioAPI_BIR encrypted{};
  const auto cipher_text = Encrypt(plain, &result, &encrypted);
  ASSERT_EQ(result, 0u);
  // 512 is a whole number of 16-byte AES blocks, and padding then adds one more full block: 512 +
  // 16 = 528.
  EXPECT_EQ(cipher_text.size(), 528u);
  EXPECT_EQ(encrypted.Header.Type, BioAPI_BIR_DATA_TYPE_PROCESSED | BioAPI_BIR_DATA_TYPE_ENCRYPTED);
  EXPECT_EQ(encrypted.Header.Purpose, BioAPI_PURPOSE_VERIFY);
  // Only the first 512 bytes are compared, because vectors of different length would be unequal
  // whatever they held.
  EXPECT_NE(std::vector<std::uint8_t>(cipher_text.begin(), cipher_text.begin() + 512), plain);

  std::vector<std::uint8_t> decrypted;
  ASSERT_EQ(Decrypt(cipher_text, decrypted), 0u);
  EXPECT_EQ(decrypted, plain);
  // Records re-encrypt to the same bytes: stored templates depend on it.
  EXPECT_EQ(Encrypt(decrypted), cipher_text);
}

TEST_F(WrapperExportsTest, CiphertextSizesFollowTheHostsCipher) {
  struct Case {
    std::uint32_t cipher;
    std::size_t plain;
    std::size_t encrypted;
  };
  // Padding fills up to the next block boundary and is at least one byte. With 8-byte blocks 258
  // becomes 264 and 256 becomes 264; with 16-byte blocks both become 272.
  const Case cases[] = {{NVCB_CIPHER_3DES, 258, 264}, {NVCB_CIPHER_AES256, 258, 272},
                        {NVCB_CIPHER_3DES, 256, 264}, {NVCB_CIPHER_AES256, 256, 272}};
  for (const Case& c : cases) {
    const std::string host = c.cipher == NVCB_CIPHER_3DES ? "Host3Des" : "HostAes";
    // Each of the two hosts comes up twice in the table, so the later rounds also show that a host
    // already provisioned can be provisioned again.
    Provision(host, c.cipher);
    LoadAs(host);
    std::vector<std::uint8_t> plain = Pattern(c.plain);
    const BioAPI_BIR input = RecordOver(plain);
    BioAPI_BIR query{};
    // A type that encryption would not produce from this input, so any write to the header during
    // the size query would show.
    query.Header.Type = 0x7F;
    ASSERT_EQ(wrapper().EncryptBIR(&input, &query), 0u);
    EXPECT_EQ(query.BiometricData.Length, c.encrypted) << host << " " << c.plain;
    EXPECT_EQ(query.Header.Type, 0x7F) << "a size query touches nothing else";
    EXPECT_EQ(Encrypt(plain).size(), c.encrypted);
  }
}

TEST_F(WrapperExportsTest, RecordFailuresHaveTheirCodesAndLeaveTheOutputAlone) {
  Provision("HostA");
  LoadAs("HostA");
  auto plain = Pattern(100);
  const BioAPI_BIR input = RecordOver(plain);
  // 100 bytes encrypt to 112 under AES, so 111 is one byte short. The 0xEE filling reveals a
  // partial write.
  std::vector<std::uint8_t> small(111, 0xEE);
  BioAPI_BIR output = RecordOver(small);
  EXPECT_EQ(wrapper().EncryptBIR(&input, &output), 0x08000817u) << "capacity below the ciphertext";
  EXPECT_EQ(small, std::vector<std::uint8_t>(111, 0xEE));
  EXPECT_EQ(wrapper().EncryptBIR(nullptr, &output), 0x08000807u);
  EXPECT_EQ(wrapper().EncryptBIR(&input, nullptr), 0x08000807u);
  std::vector<std::uint8_t> none;
  // An empty vector gives a record of length zero with a null data pointer. It is refused already
  // at the size query, with the same code as a short output buffer.
  const BioAPI_BIR empty = RecordOver(none);
  BioAPI_BIR query{};
  EXPECT_EQ(wrapper().EncryptBIR(&empty, &query), 0x08000817u) << "no data to encrypt";

  std::vector<std::uint8_t> decrypted;
  // 112 bytes are seven whole AES blocks, so the length passes and the content has to be refused.
  // 13 bytes fail on length alone, yet both give the same code.
  EXPECT_EQ(Decrypt(Pattern(112), decrypted), 0x08000818u) << "not encrypted under this key";
  EXPECT_EQ(Decrypt(Pattern(13), decrypted), 0x08000818u) << "not whole blocks";
  EXPECT_EQ(wrapper().DecryptBIR(nullptr, &output), 0x08000807u);
}

TEST_F(WrapperExportsTest, DataEncryptedForAnotherHostDoesNotDecrypt) {
  Provision("HostA");
  // Both hosts use AES-256 and differ in the secret key, so the later refusal cannot come from a
  // different block size.
  Provision("HostB", NVCB_CIPHER_AES256, "Other7Key");
  LoadAs("HostA");
  const auto cipher_text = Encrypt(Pattern(64));
  // This unloads the copy that ran as HostA. The ciphertext belongs to the test and outlives it.
  LoadAs("HostB");
  std::vector<std::uint8_t> plain;
  EXPECT_EQ(Decrypt(cipher_text, plain), 0x08000818u);
}

TEST_F(WrapperExportsTest, DecryptionTreatsTheOutputLengthAsItsCapacity) {
  Provision("HostA");
  LoadAs("HostA");
  const auto cipher_text = Encrypt(Pattern(100));
  auto copy = cipher_text;
  const BioAPI_BIR input = RecordOver(copy);
  // The plaintext is 100 bytes, so this buffer is one byte short. Lack of room gets the same code
  // as data that does not decrypt.
  std::vector<std::uint8_t> room(99, 0xEE);
  BioAPI_BIR output = RecordOver(room);
  EXPECT_EQ(wrapper().DecryptBIR(&input, &output), 0x08000818u);
  EXPECT_EQ(room, std::vector<std::uint8_t>(99, 0xEE)) << "nothing written past or into a short buffer";
  // The length claims enough room but there is no buffer. Unlike encryption, decryption does not
  // take a null buffer as a size query.
  output.BiometricData = {100, nullptr};
  EXPECT_EQ(wrapper().DecryptBIR(&input, &output), 0x08000818u) << "no buffer at all";
  // Growing the vector may move its storage, so the record has to be built again afterwards. 100
  // bytes are enough although the ciphertext has 112: the capacity is measured against the
  // plaintext.
  room.assign(100, 0);
  output = RecordOver(room);
  EXPECT_EQ(wrapper().DecryptBIR(&input, &output), 0u);
  EXPECT_EQ(room, Pattern(100));
}

TEST_F(WrapperExportsTest, DecryptedRecordsKeepOnlyASecurityBlockTheyActuallyReceived) {
  Provision("HostA");
  LoadAs("HostA");
  auto cipher_text = Encrypt(Pattern(40));
  std::vector<std::uint8_t> signature{9, 8, 7, 6, 5};
  BioAPI_BIR input = RecordOver(cipher_text);
  // The record claims to be signed in every case below, even in the one where its security block
  // is taken away.
  input.Header.Type |= BioAPI_BIR_DATA_TYPE_ENCRYPTED | BioAPI_BIR_DATA_TYPE_SIGNED;
  input.SecurityBlock = {static_cast<std::uint32_t>(signature.size()), signature.data()};

  struct Case {
    const char* what;
    std::size_t block_capacity;
    bool input_has_block;
    bool stays_signed;
  };
  // The signature has 5 bytes, so 8 bytes hold it and 4 do not. In the last case the output buffer
  // has room but holds old bytes, which must not pass as this record's signature.
  const Case cases[] = {
      {"room for the block", 8, true, true},
      {"no room for the block", 4, true, false},
      {"an old block of another record", 8, false, false},
  };
  for (const Case& c : cases) {
    // A shallow copy: it shares the ciphertext and the signature with input, and only its own
    // block pointer is cleared.
    BioAPI_BIR source = input;
    if (!c.input_has_block) source.SecurityBlock = {0, nullptr};
    std::vector<std::uint8_t> plain(cipher_text.size());
    std::vector<std::uint8_t> block(c.block_capacity, 0xEE);
    BioAPI_BIR output = RecordOver(plain);
    // On the way in, the block's length is its capacity. On return it is the number of bytes
    // received, here 5 or 0.
    output.SecurityBlock = {static_cast<std::uint32_t>(block.size()), block.data()};
    // Decryption succeeds even when the block cannot be delivered. The loss shows only in the
    // cleared signed flag and the zero length.
    ASSERT_EQ(wrapper().DecryptBIR(&source, &output), 0u) << c.what;
    EXPECT_EQ((output.Header.Type & BioAPI_BIR_DATA_TYPE_SIGNED) != 0, c.stays_signed) << c.what;
    EXPECT_EQ(output.Header.Type & BioAPI_BIR_DATA_TYPE_ENCRYPTED, 0) << c.what;
    EXPECT_EQ(output.SecurityBlock.Length, c.stays_signed ? signature.size() : 0u) << c.what;
  }
}

TEST_F(WrapperExportsTest, InitSecretKeyChecksItsArgumentsInOrder) {
  Provision("HostA");
  // The calling program is not provisioned itself. Administration depends on the administrator's
  // text and on the named application, not on the host that makes the call.
  LoadAs("Admin");
  // One character more than the longest accepted text, which is 255.
  const std::string long_name(256, 'n');
  struct Case {
    const char* name;
    std::uint32_t cipher;
    const char* key;
    const char* admin;
    BioAPI_RETURN expected;
  };
  // Each failing row spoils one argument, so its code belongs to that argument alone. The key text
  // may have up to 32 characters: the 32-character row passes and the 33-character row fails. The
  // last row has valid arguments but names an application that has no restriction mode.
  const Case cases[] = {
      {"HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText, 0},
      {"HostA", NVCB_CIPHER_AES256, "aB3defgHIJKLMNOPQRSTUVWXYZ012345", kAdministratorText, 0},  // 32 characters
      {"HostA", 0x660E, "aB3defg", kAdministratorText, 0x08000802},
      {"HostA", NVCB_CIPHER_3DES, "ab3defg", kAdministratorText, 0x08000803},
      {"HostA", NVCB_CIPHER_3DES, "aB3", kAdministratorText, 0x08000803},
      {"HostA", NVCB_CIPHER_3DES, "aB3defgHIJKLMNOPQRSTUVWXYZ0123456", kAdministratorText, 0x08000803},
      {"HostA", NVCB_CIPHER_3DES, "", kAdministratorText, 0x08000803},
      {"HostA", NVCB_CIPHER_3DES, nullptr, kAdministratorText, 0x08000803},
      {"HostA", NVCB_CIPHER_3DES, "aB3defg", "wrong text", 0x08000804},
      {"HostA", NVCB_CIPHER_3DES, "aB3defg", nullptr, 0x08000804},
      {nullptr, NVCB_CIPHER_3DES, "aB3defg", kAdministratorText, 0x08000805},
      {"", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText, 0x08000805},
      {long_name.c_str(), NVCB_CIPHER_3DES, "aB3defg", kAdministratorText, 0x08000805},
      {"NotRestricted", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText, 0x08000806},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapper().InitSecretKey(c.name, c.cipher, c.key, c.admin), c.expected)
        << (c.name ? c.name : "(null)") << " " << std::hex << c.cipher << " " << (c.key ? c.key : "(null)");
  }
}

TEST_F(WrapperExportsTest, ASecretKeyNeedsRestrictionMode4) {
  Provision("HostA");
  LoadAs("Admin");
  // Mode 3 is a valid restriction, so this call succeeds. The secret key is then refused with the
  // code that an application without any restriction gets.
  ASSERT_EQ(wrapper().RestrictBSPFunction("HostA", 3, 0, kAdministratorText), 0u);
  EXPECT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0x08000806u);
  ASSERT_EQ(wrapper().RestrictBSPFunction("HostA", 4, 0, kAdministratorText), 0u);
  EXPECT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0u);
}

TEST_F(WrapperExportsTest, ANewSecretKeyInThisProcessIsUsedAtOnce) {
  Provision("HostA", NVCB_CIPHER_AES256);
  LoadAs("HostA");
  const auto plain = Pattern(64);
  // 64 bytes become 80 under AES and 72 under 3DES, so the ciphertext size alone tells which
  // cipher was in use.
  const auto under_aes = Encrypt(plain);
  EXPECT_EQ(under_aes.size(), 80u);
  // The host administers itself: its cached key and cipher are dropped.
  ASSERT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "New5Secret", kAdministratorText), 0u);
  const auto under_3des = Encrypt(plain);
  EXPECT_EQ(under_3des.size(), 72u);
  std::vector<std::uint8_t> decrypted;
  // 80 is also a multiple of the 8-byte 3DES block, so the old ciphertext passes the length check
  // and fails on its content under the new key.
  EXPECT_EQ(Decrypt(under_aes, decrypted), 0x08000818u);
  EXPECT_EQ(Decrypt(under_3des, decrypted), 0u);
}

TEST_F(WrapperExportsTest, ChangesByAnotherProcessAreSeenOnlyAfterARestart) {
  Provision("HostA");
  LoadAs("HostA");
  ASSERT_EQ(wrapper().CheckMode(kCapture), 0u);
  // This goes straight to the registry and not through the loaded wrapper, so nothing tells the
  // wrapper to renew its cached mode.
  StoreRestrictionMode("HostA", 3);
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0u) << "the host cached its mode when it started";
  LoadAs("HostA");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0x08000806u);
}

TEST_F(WrapperExportsTest, RestrictionModesAreStoredAndCheckedFromTheCache) {
  Provision("HostA");
  LoadAs("HostA");
  struct Case {
    std::uint32_t mode;
    std::uint32_t mask;
    std::uint32_t operation;
    BioAPI_RETURN expected;
  };
  // Mode 0 answers with a code of its own. Modes 1 and 3 refuse capture and allow verification,
  // and mode 2 does the reverse. Mode 4 refuses import but lets 0x100000 through, and mode 5
  // refuses the operations in its mask.
  const Case cases[] = {
      {0, 0, kCapture, 0x0800081D}, {0, 0, kImport, 0x0800081D},   {1, 0, kCapture, 0x08000806},
      {1, 0, kVerify, 0},           {2, 0, kVerify, 0x08000806},   {2, 0, kCapture, 0},
      {3, 0, kCapture, 0x08000806}, {3, 0, kVerify, 0},            {4, 0, kImport, 0x08000806},
      {4, 0, 0x100000, 0},          {5, kImport, kImport, 0x08000806}, {5, kImport, kCapture, 0},
  };
  for (const Case& c : cases) {
    // The host changes its own restriction, and the check that follows sees it without a reload. A
    // change made past the wrapper would need one.
    ASSERT_EQ(wrapper().RestrictBSPFunction("HostA", c.mode, c.mask, kAdministratorText), 0u);
    EXPECT_EQ(wrapper().CheckMode(c.operation), c.expected) << "mode " << c.mode << " operation " << c.operation;
  }
  EXPECT_EQ(wrapper().RestrictBSPFunction("HostA", 6, 0, kAdministratorText), 0x08000809u);
  EXPECT_EQ(wrapper().RestrictBSPFunction("HostA", 4, 0, "wrong"), 0x08000804u);
  EXPECT_EQ(wrapper().RestrictBSPFunction(nullptr, 4, 0, kAdministratorText), 0x08000805u);
  EXPECT_EQ(wrapper().RestrictBSPFunction("HostA", 4, 0, nullptr), 0x08000804u);
}

TEST_F(WrapperExportsTest, AStoredModeOutsideZeroToFiveRefusesEverything) {
  Provision("HostA");
  // The store must come before the load, since the wrapper reads the mode when it is loaded.
  // Operation 0 asks for nothing and is refused all the same.
  for (std::int32_t mode : {6, 7, -1}) {
    StoreRestrictionMode("HostA", mode);
    LoadAs("HostA");
    EXPECT_EQ(wrapper().CheckMode(kCapture), 0x08000806u) << mode;
    EXPECT_EQ(wrapper().CheckMode(0), 0x08000806u) << mode;
  }
}

TEST_F(WrapperExportsTest, HostNamesDifferingInCaseAreDifferentApplications) {
  Provision("HostA");
  // The application identity is a hash of the name with its letter case kept, so this host finds
  // no entry and is treated as unprovisioned.
  LoadAs("hosta");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0x08000807u);
  LoadAs("HostA");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0u);
}

TEST_F(WrapperExportsTest, DeleteParameterRemovesTheApplicationButNotTheCache) {
  Provision("HostA");
  LoadAs("HostA");
  // After this call the mode check still answers from memory, while encryption looks for the
  // application key in the registry and fails. A second deletion has nothing left to remove and
  // reports that.
  EXPECT_EQ(wrapper().DeleteParameter("HostA"), 0u);
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0u) << "the cache stays until the host restarts";
  BioAPI_RETURN result = 0;
  (void)Encrypt(Pattern(8), &result);
  EXPECT_EQ(result, 0x08000807u) << "the application key is gone";
  EXPECT_EQ(wrapper().DeleteParameter("HostA"), 0x0800080Fu);
  EXPECT_EQ(wrapper().DeleteParameter(""), 0x08000805u);
  EXPECT_EQ(wrapper().DeleteParameter(nullptr), 0x08000805u);
  LoadAs("HostA");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0x08000807u);
}

// The application key is looked up once per run of decryptions (one
// identification's population), so a key removed by another process stops
// the host's next operation, not the records of the run under way.
TEST_F(WrapperExportsTest, AnApplicationKeyRemovedElsewhereStopsDecryptionFromTheNextOperation) {
  Provision("HostA");
  LoadAs("HostA");
  const auto plain = Pattern(64);
  const auto cipher_text = Encrypt(plain);
  std::vector<std::uint8_t> decrypted;
  // A mode check marks the start of an operation. The decryption after it looks up the application
  // key, and later decryptions reuse that lookup until the next mode check.
  ASSERT_EQ(wrapper().CheckMode(kVerify), 0u);
  ASSERT_EQ(Decrypt(cipher_text, decrypted), 0u);
  {
    // The user information key is removed before its parent, because the Windows registry does not
    // delete a key that still has subkeys.
    const auto identity = cryptobridge::MakeApplicationId("HostA");
    const std::string path = cryptobridge::ApplicationKeyPath(identity->substr(0, cryptobridge::kIdentityKeyLength));
    cryptobridge::CRegCtrl key;
    ASSERT_TRUE(key.Open(path, false, registry::Access::kAll));
    (void)key.DeleteKey(path + "\\" + cryptobridge::kUserInfoKeyName);
    ASSERT_TRUE(key.DeleteKey(path));
  }
  EXPECT_EQ(Decrypt(cipher_text, decrypted), 0u) << "the run under way keeps its key";
  EXPECT_EQ(decrypted, plain);
  EXPECT_EQ(wrapper().CheckMode(kVerify), 0u) << "the cache stays until the host restarts";
  // The CheckMode call just above ended the run, so this decryption looks the key up again.
  // Without that call it would still succeed.
  EXPECT_EQ(Decrypt(cipher_text, decrypted), 0x08000807u) << "the next operation finds the key gone";
}

TEST_F(WrapperExportsTest, AdministrationNeedsTheRightToWriteTheMachinesSettings) {
  Provision("HostA");
  LoadAs("Admin");
  // The switch is process-wide and not tied to one fixture object. The fixture's destructor clears
  // it as well, so an early exit does not carry it into the next test.
  registry::SetMachineWriteAllowedForTesting(false);
  // Lack of write access gives the same code as a wrong administrator text here, while deletion
  // gives the code it uses for an application that is not there.
  EXPECT_EQ(wrapper().RestrictBSPFunction("HostA", 4, 0, kAdministratorText), 0x08000804u);
  EXPECT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0x08000804u);
  EXPECT_EQ(wrapper().DeleteParameter("HostA"), 0x0800080Fu);
  registry::SetMachineWriteAllowedForTesting(true);
}

TEST_F(WrapperExportsTest, WithoutTheInstallersSecretsNothingFallsBackToABuiltInValue) {
  Provision("HostA");
  // The file goes after provisioning, which has to succeed, and before the load, when the wrapper
  // reads the host's settings.
  std::filesystem::remove(root() / "protected" / "CryptoBridgeSettingsText");
  LoadAs("HostA");
  EXPECT_EQ(wrapper().CheckMode(kCapture), 0x08000807u);
  BioAPI_RETURN result = 0;
  (void)Encrypt(Pattern(8), &result);
  EXPECT_EQ(result, 0x08000801u);
  EXPECT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0x08000807u);
  EXPECT_EQ(wrapper().RestrictBSPFunction("HostA", 4, 0, kAdministratorText), 0x08000807u);

  // The installer runs again so that the settings text is back in place. With the suffix alone
  // removed, the failure below comes from the suffix.
  ASSERT_TRUE(platform::tools::InstallProtectedSettings().ok());
  std::filesystem::remove(root() / "protected" / "CryptoBridgeSecretKeySuffix");
  LoadAs("HostA");
  EXPECT_EQ(wrapper().InitSecretKey("HostA", NVCB_CIPHER_3DES, "aB3defg", kAdministratorText), 0x08000807u);
}

}  // namespace
}  // namespace torven::testing
