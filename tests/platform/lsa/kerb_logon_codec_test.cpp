/*
 * Checks the flat blocks that carry logon and password-change messages: a fixed record followed by
 * the texts, each located by its offset from the start of the block. The tests pack known texts,
 * read the raw fields at fixed positions and unpack the block again. For the refusals they
 * overwrite one field or shorten the block between packing and unpacking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/lsa.h"

namespace torven::platform::lsa {
namespace {

constexpr std::size_t kRecord = sizeof(KERB_INTERACTIVE_UNLOCK_LOGON);
// Offsets of the three UNICODE_STRINGs in the record (Length, Maximum, Buffer).
constexpr std::size_t kDomainAt = 8;
// Each UNICODE_STRING takes 16 bytes: two 16-bit counts, four bytes of padding and an 8-byte
// Buffer. The three therefore start at 8, 24 and 40, and end at 56, where the logon id begins.
constexpr std::size_t kUserAt = 24;
constexpr std::size_t kPasswordAt = 40;

// Copies the bytes instead of casting the pointer, so alignment does not matter. The caller must
// keep the offset plus the size of T within the block.
template <class T>
T Read(const SecureBytes& block, std::size_t at) {
  T value;
  std::memcpy(&value, block.data() + at, sizeof(T));
  return value;
}

template <class T>
void Write(SecureBytes& block, std::size_t at, T value) {
  std::memcpy(block.data() + at, &value, sizeof(T));
}

// A failed pack is recorded as a test failure and gives an empty block, so the error result is not
// dereferenced.
SecureBytes Pack(KERB_LOGON_SUBMIT_TYPE type, std::u16string domain, std::u16string user, const char16_t* password) {
  KerbLogon logon{type, std::move(domain), std::move(user), password};
  auto block = PackKerbLogon(logon);
  EXPECT_TRUE(block.ok());
  return block.ok() ? *block : SecureBytes();
}

TEST(KerbLogonCodecTest, OneCharacterTextsFollowTheRecordAtConsecutiveOffsetsAndReadBack) {
  const SecureBytes block = Pack(KerbWorkstationUnlockLogon, u"D", u"U", u"P");
  // Three texts of one two-byte character add 6 bytes, with no terminators between them.
  ASSERT_EQ(block.size(), kRecord + 6);
  EXPECT_EQ(Read<std::int32_t>(block, 0), 7);
  const std::size_t strings[] = {kDomainAt, kUserAt, kPasswordAt};
  // Lengths are in bytes, so one character counts as 2, and the maximum equals the length. The
  // offsets come out as kRecord, kRecord + 2 and kRecord + 4, in the order domain, user, password.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Read<std::uint16_t>(block, strings[i]), 2);
    EXPECT_EQ(Read<std::uint16_t>(block, strings[i] + 2), 2);
    EXPECT_EQ(Read<std::uint64_t>(block, strings[i] + 8), kRecord + 2 * i);
  }
  EXPECT_EQ(Read<std::uint64_t>(block, 56), 0u) << "LogonId";
  EXPECT_EQ(Read<char16_t>(block, kRecord + 4), u'P');

  KerbLogon read;
  ASSERT_EQ(UnpackKerbLogon(block, &read), STATUS_SUCCESS);
  EXPECT_EQ(read.message_type, KerbWorkstationUnlockLogon);
  EXPECT_EQ(read.domain, u"D");
  EXPECT_EQ(read.user, u"U");
  EXPECT_EQ(read.password, u"P");
}

TEST(KerbLogonCodecTest, EmptyTextsPackAsZeroLengthStrings) {
  const SecureBytes block = Pack(KerbInteractiveLogon, u"", u"", u"");
  ASSERT_EQ(block.size(), kRecord);
  // Filled with other values first, so that the checks show unpacking replaces each field even
  // when the packed text is empty.
  KerbLogon read{KerbWorkstationUnlockLogon, u"x", u"y", u"z"};
  ASSERT_EQ(UnpackKerbLogon(block, &read), STATUS_SUCCESS);
  EXPECT_EQ(read.message_type, KerbInteractiveLogon);
  EXPECT_TRUE(read.domain.empty() && read.user.empty() && read.password.empty());
}

TEST(KerbLogonCodecTest, TextsOf32768CharactersDoNotPack) {
  // The length field is a 16-bit byte count: 32767 characters make 65534 bytes and fit, while
  // 32768 make 65536 and do not.
  EXPECT_TRUE(PackKerbLogon(KerbLogon{KerbInteractiveLogon, u"", std::u16string(32767, u'a'), u""}).ok());
  EXPECT_EQ(PackKerbLogon(KerbLogon{KerbInteractiveLogon, u"", std::u16string(32768, u'a'), u""}).error(),
            kErrorInvalidParameter);
}

TEST(KerbLogonCodecTest, PasswordChangePacksFourStringsAfterItsRecord) {
  auto block = PackKerbChangePassword(KerbChangePassword{u"D", u"acct", u"old", u"new!"});
  ASSERT_TRUE(block.ok());
  ASSERT_EQ(block->size(), sizeof(KERB_CHANGEPASSWORD_REQUEST) + 2 * (1 + 4 + 3 + 4));
  EXPECT_EQ(PackedMessageType(*block), KerbChangePasswordMessage);
  // The first string starts at offset 8 and its Buffer lies another 8 bytes in.
  EXPECT_EQ(Read<std::uint64_t>(*block, 8 + 8), 80u) << "the domain right after the 80-byte record";
  KerbChangePassword read;
  ASSERT_EQ(UnpackKerbChangePassword(*block, &read), STATUS_SUCCESS);
  EXPECT_EQ(read.account, u"acct");
  EXPECT_EQ(read.old_password, u"old");
  EXPECT_EQ(read.new_password, u"new!");
  KerbLogon logon;
  // The type number cannot tell these two messages apart, so the function that is handed the block
  // decides how it is read.
  EXPECT_EQ(UnpackKerbLogon(*block, &logon), STATUS_SUCCESS) << "type 7 reads as an unlock logon too";
  EXPECT_EQ(UnpackKerbChangePassword(Pack(KerbInteractiveLogon, u"D", u"U", u"P"), &read), STATUS_INVALID_PARAMETER);
}

TEST(KerbLogonCodecTest, MalformedBlocksAreRefusedAsInvalidParameter) {
  struct Case {
    const char* name;
    void (*spoil)(SecureBytes&);
  };
  // Each entry spoils one thing in a valid block, so the refusal has a single cause. In the
  // wrapping case, the largest 64-bit offset plus the 6 bytes of "DOM" comes to 5, which a check
  // of the sum alone would accept. In the last case the password is the final text, so losing one
  // byte puts its end outside the block.
  const Case cases[] = {
      {"shorter than the record", [](SecureBytes& b) { b.resize(kRecord - 1); }},
      {"unknown message type", [](SecureBytes& b) { Write<std::int32_t>(b, 0, 3); }},
      {"odd length", [](SecureBytes& b) { Write<std::uint16_t>(b, kUserAt, 3); }},
      {"maximum below length", [](SecureBytes& b) { Write<std::uint16_t>(b, kUserAt + 2, 0); }},
      {"offset past the end", [](SecureBytes& b) { Write<std::uint64_t>(b, kPasswordAt + 8, b.size()); }},
      {"length past the end", [](SecureBytes& b) { Write<std::uint64_t>(b, kPasswordAt + 8, b.size() - 2); }},
      {"offset inside the record", [](SecureBytes& b) { Write<std::uint64_t>(b, kDomainAt + 8, 8); }},
      {"offset that wraps", [](SecureBytes& b) { Write<std::uint64_t>(b, kDomainAt + 8, ~std::uint64_t{0}); }},
      {"block cut inside the texts", [](SecureBytes& b) { b.resize(b.size() - 1); }},
  };
  for (const Case& c : cases) {
    SecureBytes block = Pack(KerbInteractiveLogon, u"DOM", u"user", u"secret");
    c.spoil(block);
    // The domain is set beforehand so that a partial write before the refusal would show.
    KerbLogon read{KerbInteractiveLogon, u"kept", u"", u""};
    EXPECT_EQ(UnpackKerbLogon(block, &read), STATUS_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(read.domain, u"kept") << c.name << ": nothing is written on failure";
  }
}

}  // namespace
}  // namespace torven::platform::lsa
