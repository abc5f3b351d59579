/*
 * Keeps three constant tables of names and numbers and looks them up in both directions. The
 * public getters pass their table to ValueOf or NameOf, which scan it from the start and return
 * the first match, or a fallback when there is none. The key table is put together at compile time
 * from digits, letters, function keys and named keys.
 */
#include "signon/data/fill_vocabulary.h"

#include <array>

namespace torven::signon {
namespace {

// A position here is not a code: "Input Text" stands third with code 3, "Input Key" fourth with
// code 2.
constexpr VocabularyEntry<std::int32_t> kFillTypes[] = {
    {u"Unknown", kFillUnknown},
    {u"Input UserID", kFillUserId},
    {u"Input Text", kFillText},
    {u"Input Key", kFillKey},
    {u"Input Password", kFillPassword},
    {u"Input Focus", kFillFocus},
    {u"Input Password_V01", kFillPasswordV01},
    {u"Input UserID_Char", kFillUserIdChar},
    {u"Input Text_Char", kFillTextChar},
    {u"Input Password_Char", kFillPasswordChar},
};

// Digits, letters, F1 to F12, then the named keys.
constexpr std::array<VocabularyEntry<std::uint32_t>, 66> MakeKeyNames() {
  constexpr std::u16string_view kDigits = u"0123456789";
  constexpr std::u16string_view kLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::u16string_view kFunctionKeys[] = {u"F1", u"F2", u"F3", u"F4",  u"F5",  u"F6",
                                                   u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
  constexpr VocabularyEntry<std::uint32_t> kNamed[] = {
      {u"Enter", 0x0D},   {u"BackSpace", 0x08}, {u"Delete", 0x2E},  {u"Up", 0x26},        {u"Down", 0x28},
      {u"Left", 0x25},    {u"Right", 0x27},     {u"Page Up", 0x21}, {u"Page Down", 0x22}, {u"Home", 0x24},
      {u"End", 0x23},     {u"Insert", 0x2D},    {u"Tab", 0x09},     {u"Shift", 0x10},     {u"Ctrl", 0x11},
      {u"Alt", 0x12},     {u"Esc", 0x1B},       {u"Space", 0x20},
  };
  // 66 is 10 digits, 26 letters, 12 function keys and 18 named keys. A new key needs the number
  // raised here and in the return type: too small does not compile, too large leaves entries with
  // an empty name and value 0 at the end.
  std::array<VocabularyEntry<std::uint32_t>, 66> keys{};
  std::size_t at = 0;
  // Each name is a one-character view into the string literal, which outlives this function, so
  // the finished table may keep it. For i = 7 the entry is "7" with 0x37.
  for (std::size_t i = 0; i < kDigits.size(); ++i) keys[at++] = {kDigits.substr(i, 1), 0x30 + std::uint32_t(i)};
  for (std::size_t i = 0; i < kLetters.size(); ++i) keys[at++] = {kLetters.substr(i, 1), 0x41 + std::uint32_t(i)};
  // The codes run on from 0x70, so i = 11 gives F12 the code 0x7B.
  for (std::size_t i = 0; i < std::size(kFunctionKeys); ++i) keys[at++] = {kFunctionKeys[i], 0x70 + std::uint32_t(i)};
  for (const auto& named : kNamed) keys[at++] = named;
  return keys;
}

constexpr auto kKeyNames = MakeKeyNames();

constexpr VocabularyEntry<std::int32_t> kTriggerMessages[] = {
    {u"WM_INITDIALOG", 0x110},
    {u"WM_SHOWWINDOW", 0x18},
};

template <class Value>
Value ValueOf(std::span<const VocabularyEntry<Value>> table, std::u16string_view name, Value missing) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.value;
  }
  return missing;
}

template <class Value>
std::u16string_view NameOf(std::span<const VocabularyEntry<Value>> table, Value value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return {};
}

}  // namespace

std::span<const VocabularyEntry<std::int32_t>> FillTypes() { return kFillTypes; }
std::span<const VocabularyEntry<std::uint32_t>> KeyNames() { return kKeyNames; }
std::span<const VocabularyEntry<std::int32_t>> TriggerMessages() { return kTriggerMessages; }

// "Unknown" is itself listed with -1, so the result does not tell that name from one not in the
// table.
std::int32_t GetFillTypeCode(std::u16string_view name) { return ValueOf(FillTypes(), name, kFillUnknown); }
std::u16string_view GetFillTypeName(std::int32_t code) { return NameOf(FillTypes(), code); }

std::uint32_t GetVirtualKeyCode(std::u16string_view name) { return ValueOf(KeyNames(), name, kKeyNotFound); }
std::u16string_view GetKeyName(std::uint32_t virtual_key) { return NameOf(KeyNames(), virtual_key); }

std::int32_t GetTriggerMessageId(std::u16string_view name) { return ValueOf(TriggerMessages(), name, -1); }
std::u16string_view GetTriggerMessageName(std::int32_t id) { return NameOf(TriggerMessages(), id); }

}  // namespace torven::signon
