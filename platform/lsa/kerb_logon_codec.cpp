// The packed KERB_INTERACTIVE_UNLOCK_LOGON: the record, then the strings'
// characters, each string's Buffer holding its offset. Packing and
// unpacking go through explicit byte offsets of the record, so a block from
// outside is read field by field and never cast.
#include <cstring>

#include "platform/lsa.h"

namespace torven::platform::lsa {
namespace {

constexpr std::size_t kRecordSize = sizeof(KERB_INTERACTIVE_UNLOCK_LOGON);
constexpr std::size_t kMaxTextLength = 32767;  // characters whose byte length fits a USHORT

struct StringField {
  std::size_t offset;  // of the UNICODE_STRING within the record
};
constexpr StringField kDomainField{offsetof(KERB_INTERACTIVE_LOGON, LogonDomainName)};
constexpr StringField kUserField{offsetof(KERB_INTERACTIVE_LOGON, UserName)};
constexpr StringField kPasswordField{offsetof(KERB_INTERACTIVE_LOGON, Password)};
constexpr std::size_t kBufferOffset = offsetof(UNICODE_STRING, Buffer);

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

// Appends `text` at `*end` and records it in the string field.
template <class Text>
void PutString(std::span<std::uint8_t> block, StringField field, const Text& text, std::size_t* end) {
  const auto bytes = static_cast<USHORT>(text.size() * sizeof(char16_t));
  WriteAt<USHORT>(block, field.offset, bytes);
  WriteAt<USHORT>(block, field.offset + sizeof(USHORT), bytes);
  WriteAt<std::uint64_t>(block, field.offset + kBufferOffset, *end);
  for (char16_t c : text) {
    WriteAt<char16_t>(block, *end, c);
    *end += sizeof(char16_t);
  }
}

// Reads one string of the block into `text`; false when it is malformed.
template <class Text>
bool GetString(std::span<const std::uint8_t> block, StringField field, Text* text) {
  const auto length = ReadAt<USHORT>(block, field.offset);
  const auto maximum = ReadAt<USHORT>(block, field.offset + sizeof(USHORT));
  const auto offset = ReadAt<std::uint64_t>(block, field.offset + kBufferOffset);
  if (length % 2 != 0 || maximum < length) return false;
  if (length == 0) {
    text->clear();
    return true;
  }
  if (offset < kRecordSize || offset > block.size() || block.size() - offset < length) return false;
  text->resize(length / 2);
  for (std::size_t i = 0; i < text->size(); ++i) (*text)[i] = ReadAt<char16_t>(block, offset + i * 2);
  return true;
}

}  // namespace

Result<SecureBytes> PackKerbLogon(const KerbLogon& logon) {
  if (logon.domain.size() > kMaxTextLength || logon.user.size() > kMaxTextLength ||
      logon.password.size() > kMaxTextLength) {
    return Result<SecureBytes>::Error(kErrorInvalidParameter);
  }
  SecureBytes block(kRecordSize + (logon.domain.size() + logon.user.size() + logon.password.size()) * 2, 0);
  const std::span<std::uint8_t> bytes(block);
  WriteAt<std::int32_t>(bytes, offsetof(KERB_INTERACTIVE_LOGON, MessageType), logon.message_type);
  std::size_t end = kRecordSize;
  PutString(bytes, kDomainField, logon.domain, &end);
  PutString(bytes, kUserField, logon.user, &end);
  PutString(bytes, kPasswordField, logon.password, &end);
  return block;
}

NTSTATUS UnpackKerbLogon(std::span<const std::uint8_t> block, KerbLogon* logon) {
  if (logon == nullptr || block.size() < kRecordSize) return STATUS_INVALID_PARAMETER;
  const auto type = ReadAt<std::int32_t>(block, offsetof(KERB_INTERACTIVE_LOGON, MessageType));
  if (type != KerbInteractiveLogon && type != KerbWorkstationUnlockLogon) return STATUS_INVALID_PARAMETER;
  KerbLogon read;
  read.message_type = static_cast<KERB_LOGON_SUBMIT_TYPE>(type);
  if (!GetString(block, kDomainField, &read.domain) || !GetString(block, kUserField, &read.user) ||
      !GetString(block, kPasswordField, &read.password)) {
    return STATUS_INVALID_PARAMETER;
  }
  *logon = std::move(read);
  return STATUS_SUCCESS;
}

}  // namespace torven::platform::lsa
