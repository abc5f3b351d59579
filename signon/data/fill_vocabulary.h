// The sign-on program's three small vocabularies: fill types (how a value
// is typed), key names (the keys a key-event value presses) and trigger
// window messages (on which the hook library acts). Names compare exactly,
// case included; each table keeps its stored order, in which the dialogs
// list it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torven::signon {

// Fill-type codes.
inline constexpr std::int32_t kFillUnknown = -1;
inline constexpr std::int32_t kFillUserId = 0;
inline constexpr std::int32_t kFillPassword = 1;
inline constexpr std::int32_t kFillKey = 2;
inline constexpr std::int32_t kFillText = 3;
inline constexpr std::int32_t kFillFocus = 4;
inline constexpr std::int32_t kFillPasswordV01 = 32;
inline constexpr std::int32_t kFillUserIdChar = 100;
inline constexpr std::int32_t kFillPasswordChar = 101;
inline constexpr std::int32_t kFillTextChar = 103;

// Key events and focus moves may repeat a control; other types may not.
constexpr bool MayRepeatControl(std::int32_t type) { return type == kFillKey || type == kFillFocus; }

template <class Value>
struct VocabularyEntry {
  std::u16string_view name;
  Value value;
};

// The tables in stored order.
std::span<const VocabularyEntry<std::int32_t>> FillTypes();
std::span<const VocabularyEntry<std::uint32_t>> KeyNames();
std::span<const VocabularyEntry<std::int32_t>> TriggerMessages();

// Fill type: the code of a name (-1 for a name not in the table), the name
// of a code (empty for a code not in the table).
std::int32_t GetFillTypeCode(std::u16string_view name);
std::u16string_view GetFillTypeName(std::int32_t code);

// Key names: the virtual-key code (kKeyNotFound for a name not in the
// table) and the name of a code (empty when none).
inline constexpr std::uint32_t kKeyNotFound = 0xFFFFFFFF;
std::uint32_t GetVirtualKeyCode(std::u16string_view name);
std::u16string_view GetKeyName(std::uint32_t virtual_key);

// Trigger messages: the id of a name (-1 when none), the name of an id.
std::int32_t GetTriggerMessageId(std::u16string_view name);
std::u16string_view GetTriggerMessageName(std::int32_t id);

}  // namespace torven::signon
