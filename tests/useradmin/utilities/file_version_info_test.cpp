/*
 * Builds version resources byte by byte, wraps them in module files and checks what
 * CFileVersionInfo reads back. Node trees describe a block, Append turns them into bytes, and
 * WriteModule puts the file in the modules folder, where Load finds it by its bare name. The tests
 * then vary the thread's language and the translation list, which together decide which string
 * table QueryValue reads. The language belongs to the thread and not to the object, so it must be
 * set before Load and is reset when a test ends.
 */
#include "useradmin/utilities/file_version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine_root.h"
#include "platform/text.h"
#include "platform/ui/language.h"
#include "platform/ui/resource_file.h"
#include "platform/version_info.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::useradmin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// A node of a version block as its reader walks it: 16-bit node length,
// value length and type (1 text), the key with its terminator, the value and
// the children, each 4-byte aligned.
struct Node {
  std::u16string key;
  std::vector<std::uint8_t> value;
  // Besides the type field, this decides the unit of the value length: 16-bit units for text,
  // bytes for binary data.
  bool is_text = false;
  std::vector<Node> children;
};

// Rounds the size up to a multiple of 4 with zero bytes: 38 becomes 40, and 40 stays 40. Offsets
// count from the start of the buffer, which is also where the root node begins.
void Pad(std::vector<std::uint8_t>& out) { out.resize((out.size() + 3) & ~std::size_t{3}); }

// Stores the low 16 bits, low byte first. The two bytes must already exist, as this overwrites and
// does not grow the buffer.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the node and its children depth first. The 6 header bytes are reserved first and filled
// in at the end, because the node length is known only once the children are written.
void Append(std::vector<std::uint8_t>& out, const Node& node) {
  Pad(out);
  const std::size_t begin = out.size();
  out.resize(begin + 6);
  for (const char16_t unit : node.key + u'\0') out.insert(out.end(), {std::uint8_t(unit), std::uint8_t(unit >> 8)});
  Pad(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) Append(out, child);
  // The length covers the children and the padding between them, but not the padding after the
  // node, which the next sibling adds before its own header.
  PutU16(out, begin, out.size() - begin);
  // For the text "1.0 ja" with its terminator this is 7, although the value takes 14 bytes.
  PutU16(out, begin + 2, node.is_text ? node.value.size() / 2 : node.value.size());
  PutU16(out, begin + 4, node.is_text ? 1 : 0);
}

Node Text(std::u16string key, std::u16string_view text) {
  Node node{std::move(key), {}, true, {}};
  for (const char16_t unit : std::u16string(text) + u'\0') node.value.insert(node.value.end(), {std::uint8_t(unit), std::uint8_t(unit >> 8)});
  return node;
}

// The key is the language and the code page as four hex digits each: 0411fde9 is Japanese with
// UTF-8.
Node Table(std::u16string translation, std::u16string_view file_version) {
  return Node{std::move(translation), {}, true, {Text(u"FileVersion", file_version)}};
}

// A block with these tables and translations, as a data module in the
// machine's modules folder.
void WriteModule(const char* name, std::vector<Node> tables, std::vector<std::uint16_t> translations,
                 const char16_t* translation_key = u"Translation") {
  std::vector<std::uint8_t> pairs;
  // Each translation is two such numbers, language then code page, so 0x0411, 0xfde9 is stored as
  // the bytes 11 04 E9 FD.
  for (const std::uint16_t part : translations) pairs.insert(pairs.end(), {std::uint8_t(part), std::uint8_t(part >> 8)});
  const Node root{u"VS_VERSION_INFO", std::vector<std::uint8_t>(sizeof(platform::VS_FIXEDFILEINFO)), false,
                  {Node{u"StringFileInfo", {}, true, std::move(tables)},
                   Node{u"VarFileInfo", {}, true, {Node{translation_key, pairs, false, {}}}}}};
  std::vector<std::uint8_t> block;
  Append(block, root);
  const auto file = ui::EncodeResourceFile(ui::ResourceFileContents{{}, block});
  ASSERT_TRUE(file.ok());
  fs::create_directories(platform::ModulesFolder());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test loads it.
  std::ofstream(platform::ModulesFolder() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
}

class FileVersionInfoTest : public testing::MachineRootTest {
 protected:
  ~FileVersionInfoTest() override { ui::SetThreadLanguage(ui::kLanguageNeutral); }
};

TEST_F(FileVersionInfoTest, AModulesVersionIsReadFromItsFile) {
  CFileVersionInfo info;
  const fs::path module = fs::path(TORVEN_MODULE_DIR) / "NvVeinSP64.dll";
  ASSERT_EQ(info.Load(platform::text::Utf8ToUtf16Lossy(module.string())), platform::kSuccess);
  EXPECT_EQ(info.QueryValue(u"FileVersion"), platform::text::Utf8ToUtf16Lossy(TORVEN_VERSION));
  EXPECT_EQ(info.QueryValue(u"OriginalFilename"), u"NvVeinSP64.dll");
  // A name the block lacks gives empty text and no error.
  EXPECT_EQ(info.QueryValue(u"Comments"), u"") << "not in the block";
}

// The thread's language with the 8-bit code page (UTF-8, 65001 = 0xfde9)
// wins; without it the first translation is taken.
TEST_F(FileVersionInfoTest, TheTranslationOfTheThreadsLanguageWinsElseTheFirst) {
  // US English appears twice. Its first entry has code page 04b0 and must lose to the later one
  // with fde9, yet that same first entry is the fallback when no language matches.
  WriteModule("Two.dll", {Table(u"040904b0", u"1.0 en"), Table(u"0411fde9", u"1.0 ja"), Table(u"0409fde9", u"1.0 en-utf8")},
              {0x0409, 0x04b0, 0x0411, 0xfde9, 0x0409, 0xfde9});
  struct Case {
    ui::LanguageId thread_language;
    std::u16string_view version;
  };
  const Case cases[] = {
      {ui::kLanguageJapanese, u"1.0 ja"},
      {ui::kLanguageEnglishUs, u"1.0 en-utf8"},
      {0x0407, u"1.0 en"},  // German: none matches
  };
  for (const Case& c : cases) {
    ui::SetThreadLanguage(c.thread_language);
    CFileVersionInfo info;
    ASSERT_EQ(info.Load(u"Two.dll"), platform::kSuccess);
    EXPECT_EQ(info.QueryValue(u"FileVersion"), c.version) << c.thread_language;
  }
}

TEST_F(FileVersionInfoTest, ABlockWithoutATranslationOrNoBlockFailsAndLeavesNothingLoaded) {
  WriteModule("None.dll", {Table(u"0411fde9", u"1.0")}, {});
  WriteModule("Odd.dll", {Table(u"0411fde9", u"1.0")}, {0x0411});  // half a pair
  // The pair itself is valid; only the last letter of the key differs, so a lookup of the exact
  // name finds nothing.
  WriteModule("Unnamed.dll", {Table(u"0411fde9", u"1.0")}, {0x0411, 0xfde9}, u"Translatiom");
  WriteModule("Good.dll", {Table(u"0411fde9", u"1.0")}, {0x0411, 0xfde9});
  struct Case {
    const char16_t* file;
    platform::Win32Error expected;
  };
  const Case cases[] = {
      {u"None.dll", kErrorResourceLangNotFound},
      {u"Odd.dll", kErrorResourceLangNotFound},
      {u"Unnamed.dll", kErrorResourceLangNotFound},
      {u"Absent.dll", platform::kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    CFileVersionInfo info;
    // Loading a good file first shows that a failed Load also drops the earlier block: the version
    // query must then be empty, not "1.0".
    ASSERT_EQ(info.Load(u"Good.dll"), platform::kSuccess);
    EXPECT_EQ(info.Load(c.file), c.expected) << platform::text::Utf16ToUtf8Lossy(c.file);
    EXPECT_EQ(info.QueryValue(u"FileVersion"), u"") << platform::text::Utf16ToUtf8Lossy(c.file);
  }
  // This file exists but holds no version block, which has an error code of its own, apart from a
  // missing file or a missing translation.
  std::ofstream(platform::ModulesFolder() / "Text.dll") << "no version here\n";
  CFileVersionInfo info;
  EXPECT_EQ(info.Load(u"Text.dll"), platform::kErrorVersionBlockMissing);
}

}  // namespace
}  // namespace torven::useradmin
