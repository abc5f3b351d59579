// Registry files: every data form, the file's layout rules, malformed lines
// reported with their numbers, and writing that reads back the same.
#include "platform/tools/reg_file.h"

#include <gtest/gtest.h>

#include <string>

namespace torven::platform::tools {
namespace {

using registry::Hive;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kHeader = "Torven Registry 1\n";

// Parses one value line under a key; fails the test when it does not parse.
RegValue ParseOneValue(std::string_view line) {
  const std::string text = std::string(kHeader) + "[HKLM\\K]\n" + std::string(line) + "\n";
  RegFileError error;
  Result<RegFile> file = ParseRegFile(text, &error);
  // The checks run left to right: the sections may be looked at only once parsing is known to have
  // succeeded.
  if (!file.ok() || file->sections.size() != 1 || file->sections[0].values.size() != 1) {
    ADD_FAILURE() << line << ": " << error.message;
    // ADD_FAILURE records the failure but does not return. The default value lets the caller go on
    // to its next case.
    return {};
  }
  return file->sections[0].values[0];
}

TEST(RegFileTest, EveryDataFormGivesItsStoredBytes) {
  // The bytes are those the registry stores, so numbers appear low byte first: dword:A1b2C3d4
  // becomes d4 c3 b2 a1. Quoted text gains a two-byte terminator, and "€" (U+20AC) becomes ac 20
  // 00 00. The hex forms take their bytes as they stand, which is why their terminators are
  // spelled out in the lines.
  struct Case {
    std::string_view line;
    std::string name;
    registry::ValueType type;
    Bytes data;
  };
  // String bytes are UTF-16LE with terminator (python3: "...".encode("utf-16-le")).
  const Case cases[] = {
      {R"("Text"="x")", "Text", registry::kRegSz, {0x78, 0x00, 0x00, 0x00}},
      {R"(@="")", "", registry::kRegSz, {0x00, 0x00}},
      {R"("Esc \"q\" \\"="a\\b\"c")", "Esc \"q\" \\", registry::kRegSz,
       {0x61, 0x00, 0x5c, 0x00, 0x62, 0x00, 0x22, 0x00, 0x63, 0x00, 0x00, 0x00}},
      {R"("Ü"="€")", "Ü", registry::kRegSz, {0xac, 0x20, 0x00, 0x00}},
      {R"("D"=dword:0000000a)", "D", registry::kRegDword, {0x0a, 0, 0, 0}},
      {R"("D"=dword:A1b2C3d4)", "D", registry::kRegDword, {0xd4, 0xc3, 0xb2, 0xa1}},
      {R"("D"=dword:1)", "D", registry::kRegDword, {1, 0, 0, 0}},
      {R"("Q"=qword:0102030405060708)", "Q", registry::kRegQword, {8, 7, 6, 5, 4, 3, 2, 1}},
      {R"("B"=hex:01,02,ff)", "B", registry::kRegBinary, {0x01, 0x02, 0xff}},
      {R"("B"=hex: 01 , 02 )", "B", registry::kRegBinary, {0x01, 0x02}},
      {R"("B"=hex:)", "B", registry::kRegBinary, {}},
      {R"("E"=hex(2):25,00,00,00)", "E", registry::kRegExpandSz, {0x25, 0x00, 0x00, 0x00}},
      {R"("M"=hex(7):61,00,00,00,00,00)", "M", registry::kRegMultiSz, {0x61, 0, 0, 0, 0, 0}},
      {R"("N"=hex(0):)", "N", registry::kRegNone, {}},
      {R"("Big"=hex(ffffffff):aa)", "Big", 0xffffffffu, {0xaa}},
      {R"("Spaced" = dword:2)", "Spaced", registry::kRegDword, {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RegValue value = ParseOneValue(c.line);
    EXPECT_EQ(value.name, c.name);
    EXPECT_FALSE(value.remove);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }
  // A minus sign in place of data asks for the value to be removed; there is no type or data to
  // compare.
  EXPECT_TRUE(ParseOneValue(R"("Gone"=-)").remove);
}

TEST(RegFileTest, SectionsCarryHiveDeletionAndFlag) {
  // The text mixes long and short hive names in either case. In the last line the first "]"
  // belongs to the key name and the final one closes it, and the flag is recognised with or
  // without spaces around it.
  const std::string text = std::string(kHeader) +
                           "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
                           "[hkcu\\Software\\B] ; everyone-may-set\n"
                           "[-HKLM\\Software\\Old]\n"
                           "[HKEY_CURRENT_USER]\n"
                           "[HKLM\\odd]name]   ;everyone-may-set  \n";
  Result<RegFile> file = ParseRegFile(text);
  ASSERT_TRUE(file.ok());
  // After the path come the deletion mark, the flag that lets everyone set values, the values and
  // the line number. The line is 0 here although the parser fills it in, so the comparison holds
  // only because equality leaves line numbers out; one is checked separately below.
  const std::vector<RegSection> expected = {
      {{Hive::kLocalMachine, "Software\\A"}, false, false, {}, 0},
      {{Hive::kCurrentUser, "Software\\B"}, false, true, {}, 0},
      {{Hive::kLocalMachine, "Software\\Old"}, true, false, {}, 0},
      {{Hive::kCurrentUser, ""}, false, false, {}, 0},
      {{Hive::kLocalMachine, "odd]name"}, false, true, {}, 0},
  };
  EXPECT_EQ(file->sections, expected);
  EXPECT_EQ(file->sections[1].line, 3u);
}

TEST(RegFileTest, LayoutToleratesCommentsBlankLinesCrlfAndAByteOrderMark) {
  const std::string text =
      "\xEF\xBB\xBFTorven Registry 1\r\n"
      "\r\n"
      "; comment\r\n"
      "  [HKLM\\K]  \r\n"
      "\t\"A\"=hex:01,\\\r\n"
      "    02,\\\n"
      "    03\r\n"
      "   ; another\n"
      "\"B\"=dword:00000001";
  RegFileError error;
  Result<RegFile> file = ParseRegFile(text, &error);
  ASSERT_TRUE(file.ok()) << error.line << ": " << error.message;
  ASSERT_EQ(file->sections.size(), 1u);
  const std::vector<RegValue>& values = file->sections[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].data, (Bytes{1, 2, 3}));
  // A value that runs over several lines reports the one it starts on.
  EXPECT_EQ(values[0].line, 5u);
  EXPECT_EQ(values[1].line, 9u) << "continued lines still count";
}

TEST(RegFileTest, MalformedInputNamesTheLine) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t line;
  };
  const std::string h(kHeader);
  const std::string k = "[HKLM\\K]\n";
  // Most cases break one rule in an otherwise valid file, so the reported line is that of the
  // fault. The size cases go one digit past the limit: nine for a dword, seventeen for a qword.
  // "trailing comma" has no backslash after the comma, so nothing continues it, while
  // "continuation at end" has the backslash but no next line.
  const Case cases[] = {
      {"empty file", "", 1},
      {"wrong header", "Torven Registry 2\n", 1},
      {"Windows header", "Windows Registry Editor Version 5.00\n", 1},
      {"value before any key", h + "\"a\"=dword:1\n", 2},
      {"unknown hive", h + "[HKEY_CLASSES_ROOT\\x]\n", 2},
      {"no closing bracket", h + "[HKLM\\x\n", 2},
      {"text after key", h + "[HKLM\\x] trailing\n", 2},
      {"other comment after key", h + "[HKLM\\x] ; note\n", 2},
      {"flag on deleted key", h + "[-HKLM\\x] ; everyone-may-set\n", 2},
      {"value under deleted key", h + "[-HKLM\\x]\n\"a\"=-\n", 3},
      {"stray text", h + k + "garbage\n", 3},
      {"unterminated name", h + k + "\"abc=dword:1\n", 3},
      {"unknown escape", h + k + "\"a\\t\"=dword:1\n", 3},
      {"missing equals", h + k + "\"a\" dword:1\n", 3},
      {"unterminated text", h + k + "\"a\"=\"abc\n", 3},
      {"text after string", h + k + "\"a\"=\"abc\" x\n", 3},
      {"unknown data", h + k + "\"a\"=word:1\n", 3},
      {"empty data", h + k + "\"a\"=\n", 3},
      {"dword too long", h + k + "\"a\"=dword:123456789\n", 3},
      {"dword not hex", h + k + "\"a\"=dword:12g4\n", 3},
      {"dword empty", h + k + "\"a\"=dword:\n", 3},
      {"qword too long", h + k + "\"a\"=qword:12345678901234567\n", 3},
      {"odd hex digit", h + k + "\"a\"=hex:1,02\n", 3},
      {"three hex digits", h + k + "\"a\"=hex:012\n", 3},
      {"empty hex byte", h + k + "\"a\"=hex:01,,02\n", 3},
      {"trailing comma", h + k + "\"a\"=hex:01,\n", 3},
      {"bad hex type", h + k + "\"a\"=hex(x):01\n", 3},
      {"hex type too long", h + k + "\"a\"=hex(123456789):01\n", 3},
      {"unclosed hex type", h + k + "\"a\"=hex(2:01\n", 3},
      {"continuation at end", h + k + "\"a\"=hex:01,\\\n", 3},
      {"invalid UTF-8", h + k + "\"a\xff\"=dword:1\n", 3},
      {"second value line bad", h + k + "\"a\"=dword:1\n\"b\"=dword:\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RegFileError error;
    Result<RegFile> file = ParseRegFile(c.text, &error);
    // Each fault gives the same error code, so the line and the message are what tell a user where
    // to look.
    EXPECT_EQ(file.error(), kErrorInvalidData);
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(RegFileTest, AFileAboveTheSizeLimitIsRefusedUnread) {
  RegFileError error;
  // One byte above the limit, and all spaces, so parsing it would have failed too, for want of a
  // header.
  const std::string huge(kMaxRegFileSize + 1, ' ');
  EXPECT_EQ(ParseRegFile(huge, &error).error(), kErrorInvalidData);
  EXPECT_EQ(error.line, 0u);
}

TEST(RegFileTest, WritingReadsBackTheSameModel) {
  // The lengths passed with the views below keep the closing NUL in the data: u"default\0" counts
  // 8 units, 7 letters and the terminator. A view made from the bare literal would stop at the
  // first NUL.
  auto utf16 = [](std::u16string_view text) { return registry::ToStringData(text); };
  RegFile file;
  file.sections.push_back({{Hive::kLocalMachine, ""}, false, false, {}, 0});
  // Several values do not fit the short form of their type: text without a terminator, with a NUL
  // inside, of odd size or with an unpaired surrogate, and a dword of two bytes. They must be
  // written in a form that keeps both type and bytes. The value named "@" must also stay apart
  // from the default value, whose name is empty and which the file writes as @.
  file.sections.push_back(
      {{Hive::kLocalMachine, "Software\\Odd ]; [name"},
       false,
       true,
       {
           {"", false, registry::kRegSz, utf16(std::u16string_view(u"default\0", 8)), 0},
           {"quote\" and \\ slash", false, registry::kRegSz, utf16(std::u16string_view(u"C:\\x \"y\"\0", 9)), 0},
           {"line break", false, registry::kRegSz, utf16(std::u16string_view(u"a\nb\0", 4)), 0},
           {"no terminator", false, registry::kRegSz, utf16(u"abc"), 0},
           {"inner NUL", false, registry::kRegSz, utf16(std::u16string_view(u"a\0b\0", 4)), 0},
           {"odd size", false, registry::kRegSz, {0x61}, 0},
           {"unpaired", false, registry::kRegSz, {0x00, 0xd8, 0x00, 0x00}, 0},
           {"dword", false, registry::kRegDword, {1, 2, 3, 4}, 0},
           {"short dword", false, registry::kRegDword, {1, 2}, 0},
           {"qword", false, registry::kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
           {"binary", false, registry::kRegBinary, {0, 0xff}, 0},
           {"empty binary", false, registry::kRegBinary, {}, 0},
           {"custom", false, 0x1234, {9}, 0},
           {"@", false, registry::kRegNone, {}, 0},
           {"gone", true, registry::kRegNone, {}, 0},
       },
       0});
  // A deleted key carries no values, since the parser rejects a value line under one.
  file.sections.push_back({{Hive::kCurrentUser, "Old"}, true, false, {}, 0});

  RegFileError error;
  const std::string text = FormatRegFile(file);
  Result<RegFile> again = ParseRegFile(text, &error);
  ASSERT_TRUE(again.ok()) << error.line << ": " << error.message << "\n" << text;
  // The equality ignores line numbers, so the zeros in the model match the real lines found by the
  // parser.
  EXPECT_EQ(*again, file) << text;
  // The stored bytes 1, 2, 3, 4 are the little-endian form of 0x04030201, and the text shows the
  // number.
  EXPECT_NE(text.find("\"dword\"=dword:04030201\n"), std::string::npos) << text;
  // A "]" or ";" inside a key name needs no quoting here, because the closing bracket is looked
  // for from the end of the line.
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Odd ]; [name] ; everyone-may-set\n"), std::string::npos);
}

// Every name the registry can hold has a written form that reads back.
TEST(RegFileTest, AwkwardNamesReadBackAsWritten) {
  const std::string names[] = {"Line\nBreak", "Return\r", "Close]", "[Open", "Quote\"", "Back\\slash",
                               "a=b", "Grüße 指静脈", "; not a comment", " spaced ", "-dash", "@"};
  RegFile file;
  for (const std::string& name : names) {
    // The flag is set so that the awkward name is followed by more text on its line. The parser
    // then has to tell a "]" or ";" in the name from the end of the key and the start of the flag.
    RegSection section{{Hive::kLocalMachine, "Software\\" + name}, false, true, {}, 0};
    if (name.find('\\') == std::string::npos) {  // a key name holds no backslash; a value name may
      file.sections.push_back(section);
    }
    // The same key is written once for each name. The parser must keep these as separate sections
    // in file order, or the comparison below would fail.
    file.sections.push_back({{Hive::kCurrentUser, "Values"}, false, false,
                             {{name, false, registry::kRegSz, registry::ToStringData(u"x\0"), 0}}, 0});
  }
  const std::string text = FormatRegFile(file);
  RegFileError error;
  Result<RegFile> again = ParseRegFile(text, &error);
  ASSERT_TRUE(again.ok()) << error.line << ": " << error.message << "\n" << text;
  EXPECT_EQ(*again, file) << text;
  // A line break cannot stand inside plain brackets, so the whole path is quoted: its backslashes
  // are doubled and the break becomes \n, which keeps the key on one line.
  EXPECT_NE(text.find("[\"HKEY_LOCAL_MACHINE\\\\Software\\\\Line\\nBreak\"] ; everyone-may-set\n"), std::string::npos)
      << text;
}

TEST(RegFileTest, KeyPathsNameTheirHive) {
  struct Case {
    std::string_view text;
    std::optional<KeyPath> expected;
  };
  // The hive name is matched in any case and must be a whole path part, so "HKLMX" is not taken
  // for HKLM with something after it. A lone separator after the hive means the hive's root, the
  // same as no separator.
  const Case cases[] = {
      {"HKLM\\Software\\X", KeyPath{Hive::kLocalMachine, "Software\\X"}},
      {"hkey_local_machine", KeyPath{Hive::kLocalMachine, ""}},
      {"HKCU\\", KeyPath{Hive::kCurrentUser, ""}},
      {"HKEY_CURRENT_USER\\a", KeyPath{Hive::kCurrentUser, "a"}},
      {"HKLMX\\a", std::nullopt},
      {"\\HKLM", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseKeyPath(c.text), c.expected);
  }
  // Formatting uses the long hive name, whichever of the two spellings a path was typed with.
  EXPECT_EQ(FormatKeyPath({Hive::kCurrentUser, "a\\b"}), "HKEY_CURRENT_USER\\a\\b");
}

TEST(RegFileTest, HexByteListsAreStrict) {
  // An empty list is valid and gives no bytes, which differs from the nullopt of a malformed one.
  EXPECT_EQ(ParseHexBytes(""), Bytes{});
  EXPECT_EQ(ParseHexBytes("00,7f,80,FF"), (Bytes{0x00, 0x7f, 0x80, 0xff}));
  // Two digits are required for each byte, and commas may stand only between bytes. The list
  // includes "0x" and "-1", which a general number parser might let through in part.
  for (std::string_view bad : {"0", "000", "0x", "01 02", "01,", ",01", "g0", "-1"}) {
    EXPECT_EQ(ParseHexBytes(bad), std::nullopt) << bad;
  }
  // Output is in lower case whatever the case of the input, so exports of equal data compare equal
  // as text.
  EXPECT_EQ(FormatHexBytes(Bytes{0x00, 0xab}), "00,ab");
}

}  // namespace
}  // namespace torven::platform::tools
