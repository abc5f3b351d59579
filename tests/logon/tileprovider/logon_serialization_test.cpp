// The packed logons the tiles hand LogonUI, read back with the LSA's own
// codec: layout and offsets, the message type by scenario, the password's
// protection, and the texts too long to count.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

#include "logon/tileprovider/logon_serialization.h"
#include "logon/tileprovider/provider_ids.h"
#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "tests/logon/support/logon_fixture.h"
#include "tests/support/free_hook.h"

namespace torven {
namespace {

using namespace platform::lsa;
using com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION;

// Writes the credential key before each test, because password protection fails without it;
// NoCredentialKeyTest below shows that failure.
class LogonSerializationTest : public testing::LogonTest {
 protected:
  void SetUp() override {
    LogonTest::SetUp();
    ASSERT_TRUE(WriteCredentialKey().ok());
  }

  // The serialization of the three texts, read back by the LSA.
  struct ReadBack {
    // Both this and unpacked start as failures, so a test that checks only unpacked still fails
    // when the build itself did.
    com::HRESULT hr = com::E_FAIL;
    // Its buffer is already freed when Build returns. Tests may read the package and class id, but
    // must not follow rgbSerialization.
    CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
    KerbLogon logon;
    NTSTATUS unpacked = STATUS_UNSUCCESSFUL;
  };
  static ReadBack Build(const char16_t* domain, const char16_t* user, const char16_t* password,
                        com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
    ReadBack back;
    back.hr = logon::BuildLogonSerialization(domain, user, password, scenario, &back.serialization);
    if (com::SUCCEEDED(back.hr)) {
      // Unpacking has to come before the free, since it reads the block. The logon is used after
      // the free, so it must hold its texts itself.
      back.unpacked = UnpackKerbLogon({back.serialization.rgbSerialization, back.serialization.cbSerialization},
                                      &back.logon);
      com::CoTaskMemFree(back.serialization.rgbSerialization);
    }
    return back;
  }
  // The view borrows from the secure string and must not outlive it.
  static std::u16string_view Text(const platform::SecureU16String& text) { return {text.data(), text.size()}; }
  // Undoes the protection through the LSA's own call, so a match shows that the receiving side can
  // recover the typed password.
  static std::u16string Revealed(const KerbLogon& logon) {
    platform::SecureU16String plain;
    EXPECT_EQ(RevealPassword(Text(logon.password), &plain), STATUS_SUCCESS);
    return std::u16string(Text(plain));
  }
};

// Packs by hand, without Build, to see the raw bytes before the LSA's codec interprets them.
TEST_F(LogonSerializationTest, OneCharacterTextsFollowTheRecordInOrder) {
  KERB_INTERACTIVE_UNLOCK_LOGON logon{};
  ASSERT_EQ(logon::InitUnlockLogon(u"D", u"U", u"P", com::CPUS_UNLOCK_WORKSTATION, &logon), com::S_OK);
  std::uint8_t* block = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(logon::PackUnlockLogon(logon, &block, &size), com::S_OK);
  constexpr std::size_t s = sizeof(KERB_INTERACTIVE_UNLOCK_LOGON);
  // Three texts of one two-byte character add 6 bytes; no terminators are packed.
  ASSERT_EQ(size, s + 6);
  KERB_INTERACTIVE_UNLOCK_LOGON packed;
  std::memcpy(&packed, block, s);
  EXPECT_EQ(packed.Logon.MessageType, KerbWorkstationUnlockLogon);
  // In the packed form, Buffer holds an offset from the start of the block and not an address:
  // domain at s, user at s + 2, password at s + 4.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(packed.Logon.LogonDomainName.Buffer), s);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(packed.Logon.UserName.Buffer), s + 2);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(packed.Logon.Password.Buffer), s + 4);
  // Lengths count bytes, so one character gives 2, and MaximumLength leaves no room for a
  // terminator.
  EXPECT_EQ(packed.Logon.UserName.Length, 2);
  EXPECT_EQ(packed.Logon.UserName.MaximumLength, 2);
  EXPECT_EQ(packed.LogonId, (LUID{0, 0}));
  // The order is domain, user, password, hence DUP, compared as 6 bytes because no terminator
  // follows.
  EXPECT_EQ(std::memcmp(block + s, u"DUP", 6), 0);
  com::CoTaskMemFree(block);
}

TEST_F(LogonSerializationTest, ScenarioChoosesTheMessageTypeAndTheProtection) {
  const ReadBack unlock = Build(u"CORP", u"alice", u"secret", com::CPUS_UNLOCK_WORKSTATION);
  ASSERT_EQ(unlock.hr, com::S_OK);
  ASSERT_EQ(unlock.unpacked, STATUS_SUCCESS);
  EXPECT_EQ(unlock.serialization.ulAuthenticationPackage, kNegotiatePackageId);
  EXPECT_EQ(unlock.serialization.clsidCredentialProvider, logon::kClsidLogonTileProvider);
  EXPECT_EQ(unlock.logon.message_type, KerbWorkstationUnlockLogon);
  EXPECT_EQ(unlock.logon.domain, u"CORP");
  EXPECT_EQ(unlock.logon.user, u"alice");
  // Build has to change the password, and the next check has to get it back; either one alone
  // would miss a password that was left plain or spoiled.
  EXPECT_NE(Text(unlock.logon.password), u"secret");  // protected on its way
  EXPECT_EQ(Revealed(unlock.logon), u"secret");

  const ReadBack logon = Build(u"CORP", u"alice", u"secret", com::CPUS_LOGON);
  ASSERT_EQ(logon.unpacked, STATUS_SUCCESS);
  EXPECT_EQ(logon.logon.message_type, KerbInteractiveLogon);

  // CredUI gets the password as typed and message type 0, which the LSA
  // itself does not take.
  KERB_INTERACTIVE_UNLOCK_LOGON credui{};
  ASSERT_EQ(logon::InitUnlockLogon(u"D", u"U", u"secret", com::CPUS_CREDUI, &credui), com::S_OK);
  EXPECT_EQ(credui.Logon.MessageType, 0);
  // ProtectPasswordIfNeeded returns a task-memory copy even when it protects nothing, so the
  // caller frees it in each case.
  char16_t* copy = nullptr;
  ASSERT_EQ(logon::ProtectPasswordIfNeeded(u"secret", com::CPUS_CREDUI, &copy), com::S_OK);
  EXPECT_EQ(std::u16string_view(copy), u"secret");
  com::CoTaskMemFree(copy);

  // A scenario with no message type is refused, and the buffer stays null, so a caller has nothing
  // to free after the failure.
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION untouched{};
  EXPECT_EQ(logon::BuildLogonSerialization(u"D", u"U", u"P", com::CPUS_CHANGE_PASSWORD, &untouched), com::E_FAIL);
  EXPECT_EQ(untouched.rgbSerialization, nullptr);
}

TEST_F(LogonSerializationTest, EmptyAndProtectedPasswordsAreNotProtectedAgain) {
  // An empty password must come out empty and not as the protected form of nothing.
  const ReadBack empty = Build(u"", u"", u"", com::CPUS_LOGON);
  ASSERT_EQ(empty.unpacked, STATUS_SUCCESS);
  EXPECT_EQ(Text(empty.logon.password), u"");

  char16_t* once = nullptr;
  ASSERT_EQ(logon::ProtectPassword(u"secret", &once), com::S_OK);
  char16_t* twice = nullptr;
  ASSERT_EQ(logon::ProtectPasswordIfNeeded(once, com::CPUS_UNLOCK_WORKSTATION, &twice), com::S_OK);
  EXPECT_EQ(std::u16string_view(twice), std::u16string_view(once));
  // With a second layer of protection, one reveal would give back the protected text; getting
  // secret proves there was just one.
  const ReadBack back = Build(u"D", u"U", once, com::CPUS_UNLOCK_WORKSTATION);
  EXPECT_EQ(Revealed(back.logon), u"secret");
  com::CoTaskMemFree(once);
  com::CoTaskMemFree(twice);
}

// Task-memory blocks freed while they still hold a protected password.
int g_unwiped_protected = 0;

// Runs as the free hook, while the block's contents are still there to inspect.
void NoteProtectedBlock(void* block) {
  // The allocator knows the block's size in bytes; dividing by 2 gives whole characters, so 15
  // bytes would be read as 7.
  const std::size_t units = malloc_usable_size(block) / sizeof(char16_t);
  const std::u16string text(static_cast<const char16_t*>(block), units);  // read up to its end, no further
  CRED_PROTECTION_TYPE protection = CredUnprotected;
  // c_str() ends the copied text with a zero, so this check cannot run past a block that has no
  // terminator of its own.
  if (CredIsProtectedW(text.c_str(), &protection) && protection != CredUnprotected) ++g_unwiped_protected;
}

TEST_F(LogonSerializationTest, TheProtectedPasswordCopyIsWipedBeforeItIsFreed) {
  // The counter is a global and outlives a test run, so it starts again from zero.
  g_unwiped_protected = 0;
  if (!testing::SetRawFreeHook(NoteProtectedBlock)) GTEST_SKIP() << "needs a sanitizer's allocator";
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
  const com::HRESULT hr = logon::BuildLogonSerialization(u"D", u"U", u"secret", com::CPUS_LOGON, &serialization);
  // The hook comes off before any assertion can leave the test, and before this test's own
  // unpacking and freeing, so only frees made during the build are counted.
  testing::SetRawFreeHook(nullptr);
  ASSERT_EQ(hr, com::S_OK);
  KerbLogon logon;
  ASSERT_EQ(UnpackKerbLogon({serialization.rgbSerialization, serialization.cbSerialization}, &logon), STATUS_SUCCESS);
  com::CoTaskMemFree(serialization.rgbSerialization);
  EXPECT_EQ(Revealed(logon), u"secret");  // it was protected on the way
  EXPECT_EQ(g_unwiped_protected, 0);
}

// A machine whose installer never wrote the protection key.
using NoCredentialKeyTest = testing::LogonTest;

// The fixture is the plain LogonTest, which skips the key. Win32 error 2 is file not found, and it
// must reach the caller as an HRESULT instead of the password being packed unprotected.
TEST_F(NoCredentialKeyTest, ProtectionFailureLeavesNoSerialization) {
  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
  EXPECT_EQ(logon::BuildLogonSerialization(u"D", u"U", u"P", com::CPUS_UNLOCK_WORKSTATION, &serialization),
            com::HRESULT_FROM_WIN32(2));
  EXPECT_EQ(serialization.rgbSerialization, nullptr);
}

// The length field is 16 bits and counts bytes: 32767 characters make 65534, which fits, while
// 32768 make 65536, one more than 65535.
TEST_F(LogonSerializationTest, TextsOf32768CharactersOrMoreCannotBeCounted) {
  const std::u16string longest(32767, u'x');
  const std::u16string too_long(32768, u'x');
  UNICODE_STRING string{};
  ASSERT_EQ(logon::InitUnicodeString(longest.c_str(), &string), com::S_OK);
  EXPECT_EQ(string.Length, 65534);
  EXPECT_EQ(logon::InitUnicodeString(too_long.c_str(), &string), logon::kArithmeticOverflow);
  // The low word 0x216 is Win32 error 534, arithmetic overflow.
  EXPECT_EQ(logon::kArithmeticOverflow, com::MakeHresult(0x80070216));
  EXPECT_EQ(logon::InitUnicodeString(nullptr, &string), com::E_INVALIDARG);
  // This text does have a terminator, but beyond the distance the function searches, so it is
  // refused as a bad argument and not as an overflow.
  const std::u16string unterminated_within_reach(70000, u'x');
  EXPECT_EQ(logon::InitUnicodeString(unterminated_within_reach.c_str(), &string), com::E_INVALIDARG);

  CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION serialization{};
  // The overflow comes from the user name alone, and the build must pass on that code unchanged.
  EXPECT_EQ(logon::BuildLogonSerialization(u"D", too_long.c_str(), u"P", com::CPUS_LOGON, &serialization),
            logon::kArithmeticOverflow);
  EXPECT_EQ(serialization.rgbSerialization, nullptr);
}

// Covers both forms of the copy: one allocates the descriptor, the other fills one the caller
// already has.
TEST_F(LogonSerializationTest, DescriptorCopiesOwnTheirLabels) {
  char16_t label[] = u"UserName";
  const com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR source{4, com::CPFT_EDIT_TEXT, label, {}};
  com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR* copy = nullptr;
  ASSERT_EQ(logon::CopyFieldDescriptor(source, &copy), com::S_OK);
  EXPECT_EQ(copy->dwFieldID, 4u);
  EXPECT_EQ(copy->cpft, com::CPFT_EDIT_TEXT);
  // The label must be a second allocation, since whoever receives the descriptor frees it and the
  // source here is a local array.
  EXPECT_NE(copy->pszLabel, label);
  EXPECT_EQ(std::u16string_view(copy->pszLabel), u"UserName");
  // The label goes first, because its pointer lies inside the descriptor freed next.
  com::CoTaskMemFree(copy->pszLabel);
  com::CoTaskMemFree(copy);

  const com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR unlabelled{0, com::CPFT_TILE_IMAGE, nullptr, {}};
  com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR in_place{};
  // A missing label stays null and is no error; with the descriptor on the stack, nothing is left
  // to free.
  ASSERT_EQ(logon::CopyFieldDescriptor(unlabelled, in_place), com::S_OK);
  EXPECT_EQ(in_place.pszLabel, nullptr);
  EXPECT_EQ(in_place.cpft, com::CPFT_TILE_IMAGE);
}

}  // namespace
}  // namespace torven
