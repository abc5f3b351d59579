// The packed KERB_INTERACTIVE_UNLOCK_LOGON and KERB_CHANGEPASSWORD_REQUEST:
// the record, then the strings' characters, each string's Buffer holding
// its offset. Packing and unpacking go through explicit byte offsets of the
// record, so a block from outside is read field by field and never cast.
#include <array>
#include <cstring>

#include "platform/lsa.h"

namespace torven::platform::lsa {
namespace {

// Turns logon and password-change requests into self-contained byte blocks and reads them back.
// Both pack methods go through PackStrings and both unpack methods through GetString, with a
// Layout telling each side where the strings sit, so a changed layout or text order must suit
// packing and unpacking alike. Offsets count from the start of the block, so it can be copied to
// another address and still be read. Unpacking checks the block's size before it reads a field,
// and fills the caller's struct only once the whole block has proved well formed.
constexpr std::size_t kMaxTextLength = 32767;  // characters whose byte length fits a USHORT
constexpr std::size_t kBufferOffset = offsetof(UNICODE_STRING, Buffer);

// A packed record: its size and where its strings sit in it.
template <std::size_t N>
struct Layout {
  std::size_t record_size;
  // Offsets of the UNICODE_STRING fields from the start of the record; entry i belongs to text i
  // in PackStrings.
  std::array<std::size_t, N> strings;
};

// The offsets are taken within KERB_INTERACTIVE_LOGON but applied to the larger unlock record,
// which is right only while the logon is that record's first member.
constexpr Layout<3> kLogonLayout{sizeof(KERB_INTERACTIVE_UNLOCK_LOGON),
                                 {offsetof(KERB_INTERACTIVE_LOGON, LogonDomainName),
                                  offsetof(KERB_INTERACTIVE_LOGON, UserName),
                                  offsetof(KERB_INTERACTIVE_LOGON, Password)}};
constexpr Layout<4> kChangeLayout{sizeof(KERB_CHANGEPASSWORD_REQUEST),
                                  {offsetof(KERB_CHANGEPASSWORD_REQUEST, DomainName),
                                   offsetof(KERB_CHANGEPASSWORD_REQUEST, AccountName),
                                   offsetof(KERB_CHANGEPASSWORD_REQUEST, OldPassword),
                                   offsetof(KERB_CHANGEPASSWORD_REQUEST, NewPassword)}};

// Copies with memcpy, so `at` needs no alignment. Nothing is checked here: the caller must know
// that `at + sizeof(T)` lies within the block.
template <class T>
T ReadAt(std::span<const std::uint8_t> block, std::size_t at) {
  T value;
  std::memcpy(&value, block.data() + at, sizeof(T));
  return value;
}

template <class T>
void WriteAt(std::span<std::uint8_t> block, std::size_t at, T value) {
  std::memcpy(block.data() + at, &value, sizeof(T));
}

// The record with `type`, then each text's characters in order, each
// string's Buffer its offset. 87 for a text too long for a USHORT length.
template <std::size_t N>
Result<SecureBytes> PackStrings(const Layout<N>& layout, std::int32_t type,
                                const std::array<std::u16string_view, N>& texts) {
  std::size_t total = layout.record_size;
  for (std::u16string_view text : texts) {
    // 32767 characters make 65534 bytes, which fits a USHORT; 32768 would make 65536 and become 0
    // in the cast below.
    if (text.size() > kMaxTextLength) return Result<SecureBytes>::Error(kErrorInvalidParameter);
    total += text.size() * sizeof(char16_t);
  }
  // The zero fill also settles the record's fields that are not written below.
  SecureBytes block(total, 0);
  const std::span<std::uint8_t> bytes(block);
  WriteAt<std::int32_t>(bytes, 0, type);
  std::size_t end = layout.record_size;
  for (std::size_t i = 0; i < N; ++i) {
    const auto length = static_cast<USHORT>(texts[i].size() * sizeof(char16_t));
    WriteAt<USHORT>(bytes, layout.strings[i], length);
    WriteAt<USHORT>(bytes, layout.strings[i] + sizeof(USHORT), length);
    // An offset fills the 64-bit Buffer slot. With texts of 2 and 3 characters, the first starts
    // at record_size and the second at record_size + 4.
    WriteAt<std::uint64_t>(bytes, layout.strings[i] + kBufferOffset, end);
    for (char16_t c : texts[i]) {
      WriteAt<char16_t>(bytes, end, c);
      end += sizeof(char16_t);
    }
  }
  return block;
}

// Reads one string of the block into `text`; false when it is malformed.
template <class Text>
bool GetString(std::span<const std::uint8_t> block, std::size_t record_size, std::size_t at, Text* text) {
  const auto length = ReadAt<USHORT>(block, at);
  const auto maximum = ReadAt<USHORT>(block, at + sizeof(USHORT));
  const auto offset = ReadAt<std::uint64_t>(block, at + kBufferOffset);
  if (length % 2 != 0 || maximum < length) return false;
  // An empty string is accepted whatever its offset, since no character is read through it.
  if (length == 0) {
    text->clear();
    return true;
  }
  // The offset is compared with the block's size first, so the subtraction cannot wrap. In a block
  // of 100 bytes, offset 96 leaves 4, so a length of 6 is refused.
  if (offset < record_size || offset > block.size() || block.size() - offset < length) return false;
  text->resize(length / 2);
  for (std::size_t i = 0; i < text->size(); ++i) (*text)[i] = ReadAt<char16_t>(block, offset + i * 2);
  return true;
}

}  // namespace

Result<SecureBytes> PackKerbLogon(const KerbLogon& logon) {
  return PackStrings<3>(kLogonLayout, logon.message_type, {logon.domain, logon.user, logon.password});
}

NTSTATUS UnpackKerbLogon(std::span<const std::uint8_t> block, KerbLogon* logon) {
  if (logon == nullptr || block.size() < kLogonLayout.record_size) return STATUS_INVALID_PARAMETER;
  const auto type = ReadAt<std::int32_t>(block, 0);
  if (type != KerbInteractiveLogon && type != KerbWorkstationUnlockLogon) return STATUS_INVALID_PARAMETER;
  // Filled aside and moved out at the end, so a malformed later string leaves the caller's struct
  // as it was.
  KerbLogon read;
  read.message_type = static_cast<KERB_LOGON_SUBMIT_TYPE>(type);
  const auto& at = kLogonLayout.strings;
  const std::size_t size = kLogonLayout.record_size;
  if (!GetString(block, size, at[0], &read.domain) || !GetString(block, size, at[1], &read.user) ||
      !GetString(block, size, at[2], &read.password)) {
    return STATUS_INVALID_PARAMETER;
  }
  *logon = std::move(read);
  return STATUS_SUCCESS;
}

Result<SecureBytes> PackKerbChangePassword(const KerbChangePassword& change) {
  return PackStrings<4>(kChangeLayout, KerbChangePasswordMessage,
                        {change.domain, change.account, change.old_password, change.new_password});
}

NTSTATUS UnpackKerbChangePassword(std::span<const std::uint8_t> block, KerbChangePassword* change) {
  // The order matters: the type is read only after the size check has shown that the record is
  // there.
  if (change == nullptr || block.size() < kChangeLayout.record_size ||
      ReadAt<std::int32_t>(block, 0) != KerbChangePasswordMessage) {
    return STATUS_INVALID_PARAMETER;
  }
  KerbChangePassword read;
  const auto& at = kChangeLayout.strings;
  const std::size_t size = kChangeLayout.record_size;
  if (!GetString(block, size, at[0], &read.domain) || !GetString(block, size, at[1], &read.account) ||
      !GetString(block, size, at[2], &read.old_password) || !GetString(block, size, at[3], &read.new_password)) {
    return STATUS_INVALID_PARAMETER;
  }
  *change = std::move(read);
  return STATUS_SUCCESS;
}

// Reads the leading type without unpacking, so a caller can tell the kinds of block apart. The
// value is not checked against the known types.
std::optional<std::int32_t> PackedMessageType(std::span<const std::uint8_t> block) {
  if (block.size() < sizeof(std::int32_t)) return std::nullopt;
  return ReadAt<std::int32_t>(block, 0);
}

}  // namespace torven::platform::lsa
