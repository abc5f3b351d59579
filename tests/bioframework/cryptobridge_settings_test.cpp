// The security wrapper's settings in the registry, below its exports: the
// machine number and the settings key password, the administrator text
// check, the value encodings of CRegCtrl, the UserInfo subkey and the
// loading of the host's settings into the caches.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/scramble.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "platform/crypto.h"
#include "tests/support/byte_text.h"
#include "platform/protected_setting.h"
#include "platform/registry.h"
#include "setup/trvinstall/installer.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::cryptobridge {
namespace {

namespace registry = platform::registry;
using registry::Access;

using torven::testing::Bytes;

class WrapperSettingsTest : public torven::testing::MachineRootTest {
 protected:
  // BuildSettingsPassword needs the text and mask installed here. A constructor can't use the
  // ASSERT macros, so a failed installation is recorded and the test body still runs.
  WrapperSettingsTest() {
    registry::SetMachineWriteAllowedForTesting(true);
    EXPECT_TRUE(platform::tools::InstallProtectedSettings().ok());
  }
  // The override is cleared rather than set to false, so it does not carry over into tests that
  // use other fixtures.
  ~WrapperSettingsTest() override { registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  // Creates the key if it is absent, so a call whose result is dropped still counts as setup.
  static registry::Key RootKey() {
    return registry::Key::Create(registry::Hive::kLocalMachine, kSettingsRootPath, Access::kAll).value();
  }
  // Reads the raw bytes past CRegCtrl, so tests can check what is really stored. A missing key, a
  // missing value and one longer than 512 bytes all give an empty vector.
  static std::vector<std::uint8_t> StoredValue(const std::string& path, std::string_view name) {
    auto key = registry::Key::Open(registry::Hive::kLocalMachine, path, Access::kRead);
    std::vector<std::uint8_t> data(512);
    // The size goes in as the buffer's capacity and comes back as the value's length, which then
    // trims the buffer.
    auto size = static_cast<std::uint32_t>(data.size());
    if (!key || !key->QueryValue(name, nullptr, data.data(), &size)) return {};
    data.resize(size);
    return data;
  }
  static void WriteAdministratorDigest(std::string_view text) {
    // The stored form is the plain 20-byte SHA-1 of the text, with nothing mixed in.
    auto digest = platform::crypto::Hash::Digest(platform::crypto::AlgId::kSha1, Bytes(text));
    ASSERT_TRUE(RootKey().SetValue(std::string_view(kAdministratorDigestValue), registry::kRegBinary, *digest));
  }
  // The password the installer's text and mask give for machine number `number`.
  static std::vector<std::uint8_t> ExpectedPassword(std::uint32_t number) {
    // The number is written in decimal without leading zeros, so 42 contributes the two characters
    // '4' and '2'.
    const std::string digits = std::to_string(number);
    auto text = platform::ReadProtectedSetting(kSettingsTextSetting, 64);
    auto mask = platform::ReadProtectedSetting(kSettingsMaskSetting, 1);
    std::vector<std::uint8_t> password(digits.begin(), digits.end());
    password.insert(password.end(), text->begin(), text->end());
    // Scrambling comes after the joining, so the mask is applied to the digits as well as to the
    // installer's text.
    ScrambleBytes(password, (*mask)[0]);
    return password;
  }
};

TEST_F(WrapperSettingsTest, MachineNumberIsChosenOnceAndThePasswordIsMadeFromIt) {
  // The missing root key is reported and not created. Otherwise the password built on the next
  // line would succeed.
  EXPECT_EQ(ReadOrCreateMachineNumber().error(), platform::kErrorFileNotFound) << "no root key, nothing made";
  EXPECT_FALSE(BuildSettingsPassword());

  (void)RootKey();
  auto chosen = ReadOrCreateMachineNumber();
  ASSERT_TRUE(chosen);
  EXPECT_LT(*chosen, kMachineNumberLimit);
  // The second call must find the stored number. A fresh choice would give a different password
  // and lose everything encrypted under the first.
  EXPECT_EQ(*ReadOrCreateMachineNumber(), *chosen);

  // Overwriting the chosen number with a known one makes the password predictable. It also shows
  // that the number is read from the registry again for each build.
  ASSERT_TRUE(RootKey().SetDword(std::string_view(kMachineNumberValue), 42));
  auto password = BuildSettingsPassword();
  ASSERT_TRUE(password);
  EXPECT_EQ(std::vector<std::uint8_t>(password->data(), password->data() + password->size()), ExpectedPassword(42));
  EXPECT_EQ(password->size(), 65u);
}

TEST_F(WrapperSettingsTest, AMachineNumberThatCannotBeReadIsNeverReplaced) {
  // Replacing it would make every stored secret key unreadable.
  const std::vector<std::uint8_t> damaged{1, 2};
  // Two binary bytes cannot be a four-byte DWORD. The error differs from that of an absent value,
  // which is the case where a number gets chosen.
  ASSERT_TRUE(RootKey().SetValue(std::string_view(kMachineNumberValue), registry::kRegBinary, damaged));
  EXPECT_EQ(ReadOrCreateMachineNumber().error(), platform::kErrorInvalidData);
  EXPECT_FALSE(BuildSettingsPassword());
  // Neither the failed read nor the failed build has written over the damaged bytes.
  EXPECT_EQ(StoredValue(kSettingsRootPath, kMachineNumberValue), damaged);

  // This is a well-formed DWORD one past the largest number allowed, so only the range check can
  // reject it.
  ASSERT_TRUE(RootKey().SetDword(std::string_view(kMachineNumberValue), 10000));
  EXPECT_FALSE(BuildSettingsPassword()) << "outside 0..9999";
}

TEST_F(WrapperSettingsTest, WithoutTheInstallersSecretsThereIsNoPassword) {
  ASSERT_TRUE(RootKey().SetDword(std::string_view(kMachineNumberValue), 7));
  // Establishes that the password can be built, so the failures below come from the setting taken
  // away.
  ASSERT_TRUE(BuildSettingsPassword());
  for (const char* setting : {kSettingsTextSetting, kSettingsMaskSetting}) {
    const auto file = root() / "protected" / setting;
    // The file is moved aside rather than deleted, because the original contents are needed again
    // for the next pass.
    std::filesystem::rename(file, root() / "saved");
    EXPECT_FALSE(BuildSettingsPassword()) << setting << " missing";
    // Nine bytes are the wrong size for both settings: fewer than the 64 asked for the text and
    // more than the 1 asked for the mask.
    ASSERT_TRUE(platform::WriteProtectedSetting(setting, Bytes("too short")));
    EXPECT_FALSE(BuildSettingsPassword()) << setting << " of the wrong size";
    // Renaming replaces the wrong-sized file with the original, so each pass damages one setting
    // only.
    std::filesystem::rename(root() / "saved", file);
  }
  EXPECT_TRUE(BuildSettingsPassword());
}

TEST_F(WrapperSettingsTest, AdministratorTextIsCheckedAgainstTheStoredDigest) {
  EXPECT_FALSE(CheckAdministratorText("admin")) << "no digest stored";
  WriteAdministratorDigest("admin");
  EXPECT_TRUE(CheckAdministratorText("admin"));
  // The comparison is between digests, so a change of letter case or a trailing space counts as
  // different text.
  EXPECT_FALSE(CheckAdministratorText("Admin"));
  EXPECT_FALSE(CheckAdministratorText("admin "));

  // The right digest is still stored here, so the refusal comes from the missing write permission
  // alone.
  registry::SetMachineWriteAllowedForTesting(false);
  EXPECT_FALSE(CheckAdministratorText("admin")) << "a process that may not write settings never passes";
  registry::SetMachineWriteAllowedForTesting(true);

  // One byte fewer than a SHA-1 digest has, so the stored value cannot be compared and the check
  // fails.
  const std::vector<std::uint8_t> short_digest(19, 0);
  ASSERT_TRUE(RootKey().SetValue(std::string_view(kAdministratorDigestValue), registry::kRegBinary, short_digest));
  EXPECT_FALSE(CheckAdministratorText("admin"));
}

TEST_F(WrapperSettingsTest, RegCtrlValueEncodingsReadBackAndHaveTheirStoredSizes) {
  const auto password = Bytes("settings password");
  CRegCtrl key;
  // Nothing has made this key yet, so the second argument has to let Open create it.
  ASSERT_TRUE(key.Open("SOFTWARE\\Test", true, Access::kAll));
  ASSERT_TRUE(key.SetEncryptedInt("five", 5, password));
  ASSERT_TRUE(key.SetEncryptedInt("big", 12345678, password));
  ASSERT_TRUE(key.SetEncryptedInt64("time", 133456789012345678, password));
  ASSERT_TRUE(key.SetDWord("plain", 0xDEADBEEF));
  ASSERT_TRUE(key.SetBinary("blob", Bytes("blob")));
  // An empty value is refused when it is set.
  EXPECT_EQ(key.SetBinary("empty", {}).error(), platform::kErrorInvalidParameter);

  // The stored size follows the value: 5 takes 8 bytes and 12345678 takes 16, so it is not a
  // fixed-width integer that gets encrypted.
  EXPECT_EQ(StoredValue("SOFTWARE\\Test", "five").size(), 8u);
  EXPECT_EQ(StoredValue("SOFTWARE\\Test", "big").size(), 16u);
  EXPECT_EQ(*key.GetEncryptedInt("five", password), 5);
  EXPECT_EQ(*key.GetEncryptedInt("big", password), 12345678);
  EXPECT_EQ(*key.GetEncryptedInt64("time", password), 133456789012345678);
  EXPECT_EQ(*key.GetDWord("plain"), 0xDEADBEEFu);
  std::array<std::uint8_t, 4> blob{};
  EXPECT_EQ(*key.GetBinary("blob", blob), 4u);
  // A buffer one byte short gives an error instead of the first three bytes.
  std::array<std::uint8_t, 3> too_small{};
  EXPECT_EQ(key.GetBinary("blob", too_small).error(), platform::kErrorMoreData);

  // A wrong password shows up as a failed read, not as some other number.
  EXPECT_FALSE(key.GetEncryptedInt("five", Bytes("another password")));
  EXPECT_FALSE(key.GetEncryptedInt("time", password)) << "a 64-bit value is no 32-bit integer";
  EXPECT_FALSE(key.GetEncryptedInt("plain", password)) << "four plain bytes are no ciphertext";
  // Values are read whatever their type; only their size is checked.
  auto settings = registry::Key::Open(registry::Hive::kLocalMachine, "SOFTWARE\\Test", Access::kAll);
  ASSERT_TRUE(settings);
  const auto five = StoredValue("SOFTWARE\\Test", "five");
  ASSERT_TRUE(settings->SetValue(std::string_view("five untyped"), registry::kRegNone, five));
  // The text "blob" is four bytes long, so it also has the size that a DWORD value needs.
  ASSERT_TRUE(settings->SetValue(std::string_view("blob as dword"), registry::kRegDword, Bytes("blob")));
  EXPECT_EQ(*key.GetEncryptedInt("five untyped", password), 5);
  EXPECT_EQ(*key.GetBinary("blob as dword", blob), 4u);
  EXPECT_EQ(key.GetBinary("blob as dword", too_small).error(), platform::kErrorMoreData);
  // A missing value keeps its own error, so callers can tell it from one that does not decrypt.
  EXPECT_EQ(key.GetEncryptedInt("missing", password).error(), platform::kErrorFileNotFound);
}

TEST_F(WrapperSettingsTest, ShortEncryptedBinariesReadBackWithTheirLength) {
  // A one to three character challenge key is stored as 8 bytes.
  const auto password = Bytes("settings password");
  CRegCtrl key;
  ASSERT_TRUE(key.Open("SOFTWARE\\Test", true, Access::kAll));
  // Each pass overwrites the same value, so a shorter or longer predecessor must leave nothing
  // behind in what is read back.
  for (std::string_view text : {"k", "ke", "key", "a longer key text"}) {
    ASSERT_TRUE(key.SetEncryptedBinary("key", Bytes(text), password));
    auto read = key.GetEncryptedBinary("key", text.size(), password);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->data()), read->size()), text);
  }
  // The 64 stored bytes exceed the 20 allowed, and the read fails rather than returning the first
  // 20.
  ASSERT_TRUE(key.SetEncryptedBinary("key", std::vector<std::uint8_t>(64, 9), password));
  EXPECT_FALSE(key.GetEncryptedBinary("key", 20, password)) << "longer than expected";
}

TEST_F(WrapperSettingsTest, UserInfoKeyLetsEveryUserSetValues) {
  SettingsCache caches;
  CAppContext context(caches);
  ASSERT_TRUE(context.SetApplication("HostA"));
  EXPECT_EQ(context.identity_key().size(), kIdentityKeyLength);
  ASSERT_TRUE(context.CreateUserInfoKey());
  // The key is opened afresh from the registry, so the permission is read from the key itself and
  // not from the context that made it.
  auto user_info = registry::Key::Open(registry::Hive::kLocalMachine,
                                       context.ApplicationKeyPath() + "\\" + kUserInfoKeyName, Access::kRead);
  ASSERT_TRUE(user_info);
  EXPECT_TRUE(*user_info->UsersMaySetValues());
}

TEST_F(WrapperSettingsTest, LoadSettingsCachesWhatTheHostsKeyHolds) {
  // A fixed number gives the writer and the host below the same password, without which the host
  // could not decrypt these values.
  ASSERT_TRUE(RootKey().SetDword(std::string_view(kMachineNumberValue), 1234));
  SettingsCache caches;
  CAppContext writer(caches);
  ASSERT_TRUE(writer.SetApplication("HostA"));
  // The password has to be built before writer.password() is used for the values below.
  ASSERT_TRUE(writer.BuildSettingsPassword());
  CRegCtrl key;
  ASSERT_TRUE(key.Open(writer.ApplicationKeyPath(), true, Access::kAll));
  ASSERT_TRUE(key.SetEncryptedInt(kRestrictionModeValue, 5, writer.password()));
  ASSERT_TRUE(key.SetEncryptedInt(kMode5MaskValue, 0x800, writer.password()));
  ASSERT_TRUE(key.SetEncryptedInt(kCipherValue, kCipher3Des, writer.password()));
  // A negative number checks that the sign survives encryption and loading.
  ASSERT_TRUE(key.SetEncryptedInt(kVerifyCeilingValue, -1, writer.password()));
  // Plain bytes stand where an encrypted integer is expected. Loading must skip this value and
  // still deliver the others.
  ASSERT_TRUE(key.SetBinary(kVerifyFailureLimitValue, Bytes("not encrypted")));

  // A separate cache ensures that what is found below was read from the registry and not left
  // there by the writer.
  SettingsCache loaded;
  CAppContext host(loaded);
  // This one call selects the application, builds its password and reads its values. The host
  // needs none of the steps the writer took.
  host.LoadSettings("HostA");
  const std::string_view id = host.identity_key();
  EXPECT_EQ(loaded.Find(id, CachedInt::kRestrictionMode), 5);
  EXPECT_EQ(loaded.Find(id, CachedInt::kMode5Mask), 0x800);
  EXPECT_EQ(loaded.Find(id, CachedInt::kCipher), static_cast<std::int32_t>(kCipher3Des));
  // The cipher setting is applied to the context's record cipher as well as being cached.
  EXPECT_EQ(host.record_cipher().algorithm(), kCipher3Des);
  EXPECT_EQ(loaded.Find(id, CachedInt::kVerifyCeiling), -1);
  EXPECT_FALSE(loaded.Find(id, CachedInt::kVerifyLimit)) << "unreadable values are left out";
  // Values that were never written stay absent from the cache, so callers can tell "not set" from
  // any stored number.
  EXPECT_FALSE(loaded.Find(id, CachedInt::kSecretKeySet));
  EXPECT_EQ(loaded.FindSecretKey(id), nullptr);

  SettingsCache other;
  CAppContext stranger(other);
  stranger.LoadSettings("hosta");  // another application: letter case counts
  EXPECT_FALSE(other.Find(stranger.identity_key(), CachedInt::kRestrictionMode));
}

}  // namespace
}  // namespace torven::cryptobridge
