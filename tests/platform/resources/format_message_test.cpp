/*
 * Checks FormatMessage: which table a message comes from, which language is chosen, how inserts
 * and escapes are filled in, and how buffers and errors are handled. Most cases go through Format,
 * which turns a call into a text or an error so that a table of cases can compare both at once;
 * FormatString does the same for a text given directly. The allocation tests call FormatMessage
 * themselves, because there the buffer argument is the address of a pointer. The thread's language
 * is shared by the tests that run on it, so a test that sets it puts it back.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/last_error.h"

namespace torven::platform {
namespace {

using ui::kLanguageEnglishUs;
using ui::kLanguageJapanese;

// With inserts ignored, a "%1" in a stored message stays in the text and no arguments are needed.
constexpr std::uint32_t kFromSystem = kFormatMessageFromSystem | kFormatMessageIgnoreInserts;
constexpr std::uint32_t kFromModule = kFormatMessageFromHModule | kFormatMessageIgnoreInserts;
constexpr std::uint32_t kFromString = kFormatMessageFromString | kFormatMessageArgumentArray;

// A module with message 2103 in Japanese and English, 2104 in English only,
// and 5 (a system number too) in Japanese.
const ui::ResourceSet& Module() {
  static const ui::ResourceSet module(ui::ResourceSet::Contents{
      {},
      {{kLanguageJapanese, {{}, {{2103, u"サーバー %1 が見つかりません。\r\n"}, {5, u"拒否\r\n"}}}},
       {kLanguageEnglishUs, {{}, {{2103, u"The server %1 cannot be found.\r\n"}, {2104, u"Other.\r\n"}}}}},
      {}});
  return module;
}

// The text FormatMessage gives into a buffer, or the error it left.
struct Formatted {
  std::u16string text;
  Win32Error error = kSuccess;
  friend bool operator==(const Formatted&, const Formatted&) = default;
};

// A length of 0 means failure, and only then is the last error read; after a success it could be
// left over from an earlier call. The text is cut by the returned length, so a wrong length shows
// as a wrong text.
Formatted Format(std::uint32_t flags, std::uint32_t id, std::uint32_t language = ui::kLanguageUserDefault,
                 std::span<const MessageArgument> arguments = {}, const MessageSource& source = {&Module(), {}}) {
  char16_t buffer[512];
  const std::uint32_t length = FormatMessage(flags, source, id, language, buffer, 512, arguments);
  if (length == 0) return {u"", LastWin32Error()};
  return {std::u16string(buffer, length), kSuccess};
}

Formatted FormatString(std::u16string_view format, std::span<const MessageArgument> arguments,
                       std::uint32_t flags = kFromString) {
  return Format(flags, 0, 0, arguments, {nullptr, format});
}

// GoogleTest uses this to print a value when an expectation fails; the comparison does not depend
// on it.
void PrintTo(const Formatted& formatted, std::ostream* out) {
  *out << '"' << std::string(formatted.text.begin(), formatted.text.end()) << "\" error " << formatted.error;
}

TEST(FormatMessageTest, MessagesComeFromTheModuleThenTheSystem) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint32_t id;
    std::uint32_t language;
    Formatted expected;
  };
  const std::uint32_t both = kFromSystem | kFromModule;
  // 0x400 lets the search go on to other languages, a named language does not: 2104 gives "Other."
  // with 0x400 but a missing-language error with Japanese. A number that exists in no language
  // gives kErrorMrMidNotFound instead. 0x80070005 carries the Win32 number 5 in its low 16 bits
  // and gets the same text as 5.
  const Case cases[] = {
      {"system, E_FAIL", kFromSystem, 0x80004005, 0x400, {u"Unspecified error\r\n"}},
      {"system, a Win32 number", kFromSystem, 5, 0x400, {u"Access is denied.\r\n"}},
      {"system, HRESULT_FROM_WIN32", kFromSystem, 0x80070005, 0x400, {u"Access is denied.\r\n"}},
      {"system, unknown", kFromSystem, 0xEFFF, 0x400, {u"", kErrorMrMidNotFound}},
      {"system, not in the module's message", kFromSystem, 2103, 0x400, {u"", kErrorMrMidNotFound}},
      {"module first", both, 5, 0x400, {u"拒否\r\n"}},
      {"module, then system", both, 2, 0x400, {u"The system cannot find the file specified.\r\n"}},
      {"module, thread language", kFromModule, 2103, 0x400, {u"サーバー %1 が見つかりません。\r\n"}},
      {"module, language 0", kFromModule, 2103, 0, {u"サーバー %1 が見つかりません。\r\n"}},
      {"module, another language", kFromModule, 2104, 0x400, {u"Other.\r\n"}},
      {"module, named language", kFromModule, 2103, kLanguageEnglishUs, {u"The server %1 cannot be found.\r\n"}},
      {"module, named language missing", kFromModule, 2104, kLanguageJapanese, {u"", kErrorResourceLangNotFound}},
      {"module, no such message", kFromModule, 2105, 0x400, {u"", kErrorMrMidNotFound}},
      {"system, named language missing", kFromSystem, 5, kLanguageJapanese, {u"", kErrorResourceLangNotFound}},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.flags, c.id, c.language), c.expected) << c.what;
}

TEST(FormatMessageTest, TheUsersDefaultLanguageIsTheThreads) {
  ui::SetThreadLanguage(kLanguageEnglishUs);
  EXPECT_EQ(Format(kFromModule, 2103), Formatted{u"The server %1 cannot be found.\r\n"});
  // Message 5 exists only in Japanese, so the default language still finds it from an English
  // thread.
  EXPECT_EQ(Format(kFromModule, 5), Formatted{u"拒否\r\n"}) << "another language where the thread's is missing";
  ui::SetThreadLanguage(ui::kLanguageNeutral);
  EXPECT_EQ(Format(kFromModule, 2103, 0), Formatted{u"サーバー %1 が見つかりません。\r\n"});
}

TEST(FormatMessageTest, WithoutAModuleOnlyTheSystemIsSearched) {
  // The empty source has no module, and that is not an error in itself: the answer is the same as
  // for an unknown number.
  EXPECT_EQ(Format(kFromSystem | kFromModule, 2103, 0x400, {}, {}).error, kErrorMrMidNotFound);
  EXPECT_EQ(Format(kFromModule, 2103, 0x400, {}, {}).error, kErrorMrMidNotFound);
}

TEST(FormatMessageTest, InsertsAndEscapesAreFilledIn) {
  // %1 to %3 name these in order, so %4 has nothing to refer to.
  const MessageArgument arguments[] = {std::u16string_view(u"SRV"), std::int64_t{-42}, std::int64_t{255}};
  struct Case {
    std::u16string_view format;
    Formatted expected;
  };
  // An insert without a format is taken as !s!, which is why a bare %2 fails on a number just as
  // %2!s! does. %12 is read as insert twelve, not as %1 followed by a 2. %0 ends the text, and a
  // single % at the end is dropped.
  const Case cases[] = {
      {u"%1 and %1!s!", {u"SRV and SRV"}},
      {u"%2!d! %2!i! %3!u! %3!x! %3!X!", {u"-42 -42 255 ff FF"}},
      {u"a%nb%rc%td%be", {u"a\r\nb\rc\td e"}},
      {u"100%% %. %! %q", {u"100% . ! q"}},
      {u"ends here%0 not shown", {u"ends here"}},
      {u"%12", {u"", kErrorInvalidParameter}},
      {u"%4", {u"", kErrorInvalidParameter}},
      {u"%1!d!", {u"", kErrorInvalidParameter}},
      {u"%2", {u"", kErrorInvalidParameter}},
      {u"%2!s!", {u"", kErrorInvalidParameter}},
      {u"%3!lu!", {u"", kErrorInvalidParameter}},
      {u"%1!s", {u"", kErrorInvalidParameter}},
      {u"trailing %", {u"trailing "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatString(c.format, arguments), c.expected) << std::string(c.format.begin(), c.format.end());
  }
}

TEST(FormatMessageTest, IgnoredInsertsStayAsWritten) {
  const std::uint32_t flags = kFormatMessageFromString | kFormatMessageIgnoreInserts;
  // The unclosed "!s%n" counts as part of its insert, so this %n stays; in the next case %n stands
  // alone and becomes a line break even though inserts are ignored.
  EXPECT_EQ(FormatString(u"%1 %2!d! %1!s%n", {}, flags), Formatted{u"%1 %2!d! %1!s%n"});
  EXPECT_EQ(FormatString(u"%1 %%%n", {}, flags), Formatted{u"%1 %\r\n"});
  EXPECT_EQ(FormatString(u"%1", {}, kFormatMessageFromString), Formatted({u"", kErrorInvalidParameter}))
      << "inserts need the argument array";
}

TEST(FormatMessageTest, BuffersAndFlagsAreChecked) {
  char16_t small[4];
  const MessageSource source{nullptr, u"four"};
  // Four characters and the terminator need five places, so a buffer of 4 is too small. The
  // returned length leaves the terminator out.
  EXPECT_EQ(FormatMessage(kFormatMessageFromString, source, 0, 0, small, 4), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorInsufficientBuffer);
  char16_t exact[5];
  EXPECT_EQ(FormatMessage(kFormatMessageFromString, source, 0, 0, exact, 5), 4u);
  EXPECT_EQ(std::u16string(exact), u"four");

  const std::uint32_t bad_flags[] = {
      0,                                                       // no source
      kFormatMessageFromString | kFormatMessageFromSystem,     // a text and a table
      kFormatMessageFromString | 0xFF,                         // line widths
      kFormatMessageFromString | kFormatMessageAllocateBuffer, // allocation into a caller's buffer
  };
  // The buffer and the text are the ones that just worked, so each failure comes from the flags
  // alone.
  for (const std::uint32_t flags : bad_flags) {
    EXPECT_EQ(FormatMessage(flags, source, 0, 0, exact, 5), 0u) << flags;
    EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter) << flags;
  }
  // Language ids have 16 bits, and this is the first value above them.
  EXPECT_EQ(FormatMessage(kFormatMessageFromString, source, 0, 0x10000, exact, 5), 0u) << "no such language";
  EXPECT_EQ(FormatMessage(kFormatMessageFromString, source, 0, 0, static_cast<char16_t*>(nullptr), 5), 0u);
}

TEST(FormatMessageTest, AllocatedTextsAreTheCallersToFree) {
  const std::uint32_t flags = kFormatMessageAllocateBuffer | kFormatMessageFromSystem | kFormatMessageIgnoreInserts;
  char16_t* raw = nullptr;
  // "Unspecified error" has 17 characters, and the line break adds 2. The size of 0 does no harm,
  // because the call allocates the buffer itself.
  ASSERT_EQ(FormatMessage(flags, {}, 0x80004005, ui::kLanguageUserDefault, &raw, 0), 19u);
  // Takes over the allocated text and frees it at the end of the test.
  const LocalText text(raw);
  EXPECT_EQ(std::u16string(text.get()), u"Unspecified error\r\n");

  // A value that is not null, so the check below proves that the failed call cleared the pointer.
  raw = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(FormatMessage(flags, {}, 0xEFFF, ui::kLanguageUserDefault, &raw, 0), 0u);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(LastWin32Error(), kErrorMrMidNotFound);
  // Without the allocate flag the address of a pointer is no valid buffer, so the call is refused
  // although message 5 exists.
  EXPECT_EQ(FormatMessage(flags & ~kFormatMessageAllocateBuffer, {}, 5, 0, &raw, 0), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
}

TEST(FormatMessageTest, ATextCannotGrowBeyondTheLimit) {
  const std::u16string big(kMaxMessageLength / 4, u'x');
  const MessageArgument argument[] = {std::u16string_view(big)};
  std::u16string format;
  // One argument inserted 1000 times would give about 250 times the limit from a format of 2000
  // characters, so the growing output has to be checked, not just the input.
  for (int i = 0; i < 1000; ++i) format += u"%1";
  char16_t* raw = nullptr;
  EXPECT_EQ(FormatMessage(kFormatMessageAllocateBuffer | kFromString, {nullptr, format}, 0, 0, &raw, 0, argument), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorMoreData);
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace torven::platform
