/*
 * Checks how version information is found, read and refused in ELF files through Win32-style
 * calls. ProductBlock makes a block, ResourcesWith encodes it as resources, MinimalElf puts those
 * in a section, and WriteWholeFile stores the result where a bare name is looked up. LoadBlock
 * asks for the size before it loads the block, and QueryText then reads one string from it. A
 * failed call leaves its reason in the last error, so tests read that before making another call.
 * The closing tests compare wanted system versions with the one the machine claims.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/last_error.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/language.h"
#include "platform/ui/resource_file.h"
#include "platform/version/version_block.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

// The eight hex digits name the string table: language 0x0411, Japanese, then code page 0xFDE9,
// which is 65001, UTF-8. They match the pair stored under Translation.
constexpr char16_t kFileVersionKey[] = u"\\StringFileInfo\\0411fde9\\FileVersion";

std::vector<std::uint8_t> ReadWholeFile(const fs::path& file) {
  std::vector<std::uint8_t> bytes(fs::file_size(file));
  std::ifstream(file, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteWholeFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test reads it. Opening truncates what an earlier case left.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Overwrites `size` bytes, lowest first as in a little-endian ELF file, and never grows the
// vector: at + size must lie within it. Put(bytes, 62, 5, 2) leaves 05 00 at offset 62.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The smallest ELF file with section headers: the null section, the names
// and, when given, a section of that name holding `contents`.
std::vector<std::uint8_t> MinimalElf(std::optional<std::span<const std::uint8_t>> contents,
                                     std::string_view name = ui::kResourceSectionName) {
  // The length 11 is given because the literal begins with a NUL. It puts .shstrtab at offset 1
  // and `name` at offset 11, the name offsets the headers below use.
  const std::string names = std::string("\0.shstrtab\0", 11) + std::string(name) + '\0';
  std::vector<std::uint8_t> file(64);
  // After the magic number come the 64-bit class, little-endian data and ELF version 1. The field
  // offsets and widths below hold for that class.
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), file.begin());
  const std::size_t names_at = file.size();
  file.insert(file.end(), names.begin(), names.end());
  const std::size_t contents_at = file.size();
  if (contents) file.insert(file.end(), contents->begin(), contents->end());
  // Rounds up to a multiple of 8 for the header table: 83 becomes 88, and 88 stays.
  file.resize((file.size() + 7) & ~std::size_t{7});
  const std::size_t table_at = file.size();
  const int count = contents ? 3 : 2;
  // The new bytes are zero, so header 0 is already the null section. The table ends the file,
  // which lets the damage tests find the last header from the end.
  file.resize(table_at + 64 * count);
  Put(file, 40, table_at, 8);
  Put(file, 52, 64, 2);     // e_ehsize
  Put(file, 58, 64, 2);     // e_shentsize
  Put(file, 60, count, 2);  // e_shnum
  Put(file, 62, 1, 2);      // e_shstrndx
  // Fills one 64-byte header: name offset at 0, type at 4, file offset at 24, size at 32. The
  // table must have been added first.
  const auto section = [&](int index, std::uint32_t name_at, std::size_t at, std::size_t size) {
    const std::size_t header = table_at + 64 * index;
    Put(file, header, name_at, 4);
    Put(file, header + 4, index == 1 ? 3 : 1, 4);  // SHT_STRTAB, SHT_PROGBITS
    Put(file, header + 24, at, 8);
    Put(file, header + 32, size, 8);
  };
  section(1, 1, names_at, names.size());
  if (contents) section(2, 11, contents_at, contents->size());
  return file;
}

std::vector<std::uint8_t> ProductBlock() { return MakeVersionBlock("1.2.3.4", u"Probe.dll").value(); }

std::vector<std::uint8_t> ResourcesWith(std::vector<std::uint8_t> block) {
  return ui::EncodeResourceFile(ui::ResourceFileContents{{}, std::move(block)}).value();
}

std::u16string QueryText(const std::vector<std::uint8_t>& block, const char16_t* key) {
  void* value = nullptr;
  std::uint32_t length = 0;
  if (!VerQueryValueW(block.data(), key, &value, &length) || length == 0) return u"<missing>";
  return std::u16string(static_cast<const char16_t*>(value), length - 1);
}

// The block of `file` through the calls CFileVersionInfo makes.
std::vector<std::uint8_t> LoadBlock(const std::u16string& file) {
  // Starts at something other than 0, so the check below proves that the size call wrote it.
  std::uint32_t handle = 7;
  const std::uint32_t size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  EXPECT_NE(size, 0u) << "error " << LastWin32Error();
  std::vector<std::uint8_t> block(size);
  EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), handle, size, block.data()));
  return block;
}

std::u16string Utf16(const fs::path& path) { return text::Utf8ToUtf16(path.string()).value(); }

class VersionInfoTest : public torven::testing::MachineRootTest {};

TEST_F(VersionInfoTest, AModuleCarriesTheProductVersionInItsFile) {
  const std::vector<std::uint8_t> block = LoadBlock(Utf16(fs::path(TORVEN_MODULE_DIR) / "NvVeinSP64.dll"));
  const std::u16string version = text::Utf8ToUtf16(TORVEN_VERSION).value();
  EXPECT_EQ(QueryText(block, kFileVersionKey), version);
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\0411fde9\\ProductVersion"), version);
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\0411fde9\\OriginalFilename"), u"NvVeinSP64.dll");
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\0411fde9\\CompanyName"), u"NORTAVI SOFT");
  EXPECT_EQ(QueryText(block, u"\\stringfileinfo\\0411FDE9\\productname"), u"Torven") << "keys ignore case";

  void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  // Copied out rather than cast, because `value` points into a plain byte buffer.
  std::memcpy(&fixed, value, sizeof fixed);
  const auto parts = ParseVersionText(TORVEN_VERSION).value();
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, std::uint32_t{parts[0]} << 16 | parts[1]);
  EXPECT_EQ(fixed.dwFileVersionLS, std::uint32_t{parts[2]} << 16 | parts[3]);
  EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
  EXPECT_EQ(fixed.dwFileType, 2u) << "a library";
}

TEST_F(VersionInfoTest, TheOneTranslationIsJapaneseInUtf8) {
  const std::vector<std::uint8_t> block = LoadBlock(Utf16(TORVEN_PROGRAM));
  void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // The four bytes are two 16-bit numbers, the language and then the code page, in the same order
  // as in the string table's name.
  std::uint16_t pair[2];
  std::memcpy(pair, value, sizeof pair);
  EXPECT_EQ(pair[0], ui::kLanguageJapanese);
  EXPECT_EQ(pair[1], text::GetACP()) << "CFileVersionInfo's match of the code page";
  EXPECT_EQ(pair[0], ui::GetThreadLocale()) << "and of a thread that chose no language";
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\0411fde9\\OriginalFilename"),
            Utf16(fs::path(TORVEN_PROGRAM).filename()));

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.dwFileType, 1u) << "a program";
}

TEST_F(VersionInfoTest, ADataModuleCarriesOneToo) {
  fs::create_directories(ModulesFolder());
  fs::copy_file(fs::path(TORVEN_MODULE_DIR) / "netmsg.dll", ModulesFolder() / "netmsg.dll");
  const std::vector<std::uint8_t> block = LoadBlock(u"netmsg.dll");
  EXPECT_EQ(QueryText(block, u"\\StringFileInfo\\0411fde9\\InternalName"), u"netmsg");
}

TEST_F(VersionInfoTest, ABareNameIsAFileOfTheModulesFolder) {
  EXPECT_EQ(GetFileVersionInfoSizeW(u"Probe.dll", nullptr), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorFileNotFound);
  fs::create_directories(ModulesFolder());
  WriteWholeFile(ModulesFolder() / "Probe.dll", MinimalElf(ResourcesWith(ProductBlock())));
  // The size is that of the block alone, without the resource encoding or the ELF file around it.
  EXPECT_EQ(GetFileVersionInfoSizeW(u"Probe.dll", nullptr), ProductBlock().size());
  EXPECT_EQ(QueryText(LoadBlock(u"Probe.dll"), kFileVersionKey), u"1.2.3.4");
}

// Two errors are told apart: missing, for input that is not ELF or has no version block, and
// damaged, for ELF input whose headers, lengths or types do not hold. The magic number decides:
// six bytes that begin with it are damaged, three bytes of text are missing a block.
TEST_F(VersionInfoTest, FilesWithoutAWholeBlockFail) {
  std::vector<std::uint8_t> cut_table = MinimalElf(ResourcesWith(ProductBlock()));
  // The header table comes last, so one byte less cuts the final header.
  cut_table.resize(cut_table.size() - 1);
  std::vector<std::uint8_t> long_section = MinimalElf(ResourcesWith(ProductBlock()));
  // The last 64 bytes are header 2, with its size at 32. A section as long as the whole file that
  // starts after the ELF header must end past the file.
  Put(long_section, long_section.size() - 64 + 32, long_section.size(), 8);  // .trvres's sh_size
  std::vector<std::uint8_t> bad_names = MinimalElf(ResourcesWith(ProductBlock()));
  Put(bad_names, 62, 5, 2);  // e_shstrndx beyond the count
  std::vector<std::uint8_t> long_root = ProductBlock();
  // Byte 0 is the low byte of the root's length.
  long_root[0] += 4;
  std::vector<std::uint8_t> long_child = ProductBlock();
  // 0x5C is 92: 6 bytes of root header, 32 of key with its terminator, 2 of padding and 52 of
  // VS_FIXEDFILEINFO.
  long_child[0x5C] = 0xFF;  // "StringFileInfo" (at 0x5C) longer than the root
  std::vector<std::uint8_t> open_text = ProductBlock();
  const std::string company("N\0O\0R\0T\0A\0V\0I\0 \0S\0O\0F\0T\0", 24);  // the first text, UTF-16LE
  const auto text_at = std::search(open_text.begin(), open_text.end(), company.begin(), company.end());
  ASSERT_NE(text_at, open_text.end());
  *(text_at + static_cast<std::ptrdiff_t>(company.size())) = 'x';  // its terminator
  std::vector<std::uint8_t> bad_type = ProductBlock();
  // The type follows two 16-bit lengths; 0 means binary and 1 means text.
  bad_type[4] = 2;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    Win32Error error;
  };
  const Case cases[] = {
      {"an empty file", {}, kErrorVersionBlockMissing},
      {"a text file", {'h', 'i', '\n'}, kErrorVersionBlockMissing},
      {"an ELF file without the section", MinimalElf(std::nullopt), kErrorVersionBlockMissing},
      {"another section only", MinimalElf(ResourcesWith(ProductBlock()), ".data"), kErrorVersionBlockMissing},
      {"resources without a version block", MinimalElf(ui::EncodeResourceFile(ui::TextsByLanguage{}).value()),
       kErrorVersionBlockMissing},
      {"an ELF header cut short", std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F', 2, 1}, kErrorVersionBlockDamaged},
      {"section headers cut short", cut_table, kErrorVersionBlockDamaged},
      {"a section running past the file", long_section, kErrorVersionBlockDamaged},
      {"names in no section", bad_names, kErrorVersionBlockDamaged},
      {"a section that is no resource file", MinimalElf(ProductBlock()), kErrorVersionBlockDamaged},
      {"a root longer than its block", MinimalElf(ResourcesWith(long_root)), kErrorVersionBlockDamaged},
      {"a child longer than its parent", MinimalElf(ResourcesWith(long_child)), kErrorVersionBlockDamaged},
      {"a text without its terminator", MinimalElf(ResourcesWith(open_text)), kErrorVersionBlockDamaged},
      {"a node of no known type", MinimalElf(ResourcesWith(bad_type)), kErrorVersionBlockDamaged},
  };
  fs::create_directories(ModulesFolder());
  // The bytes alone, the size call and the load call must all give the same error, so neither call
  // hides or renames what the reader found.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadVersionBlock(c.file).error(), c.error) << c.what;
    WriteWholeFile(ModulesFolder() / "Case.dll", c.file);
    // Sixteen bytes hold a root's 6-byte header, so the failure has to come from the file and not
    // from the buffer.
    std::uint8_t buffer[16];
    EXPECT_EQ(GetFileVersionInfoSizeW(u"Case.dll", nullptr), 0u) << c.what;
    EXPECT_EQ(LastWin32Error(), c.error) << c.what;
    EXPECT_FALSE(GetFileVersionInfoW(u"Case.dll", 0, sizeof buffer, buffer)) << c.what;
    EXPECT_EQ(LastWin32Error(), c.error) << c.what;
  }
  EXPECT_EQ(GetFileVersionInfoSizeW(u"Absent.dll", nullptr), 0u);
  EXPECT_EQ(LastWin32Error(), kErrorFileNotFound);
  EXPECT_EQ(GetFileVersionInfoSizeW(Utf16(ModulesFolder()).c_str(), nullptr), 0u) << "a folder";
  EXPECT_EQ(LastWin32Error(), kErrorFileNotFound);
}

TEST_F(VersionInfoTest, AModuleCutShortIsDamaged) {
  const std::vector<std::uint8_t> module = ReadWholeFile(fs::path(TORVEN_MODULE_DIR) / "NvVeinSP64.dll");
  // The whole module has to read first, or the failures after the cuts would prove nothing.
  ASSERT_TRUE(ReadVersionBlock(module).ok());
  for (const std::size_t cut : {std::size_t{1}, std::size_t{64}, module.size() / 2}) {
    EXPECT_EQ(ReadVersionBlock(std::span(module).first(module.size() - cut)).error(), kErrorVersionBlockDamaged)
        << cut;
  }
}

TEST_F(VersionInfoTest, QueriesFindOnlyWhatIsThere) {
  fs::create_directories(ModulesFolder());
  WriteWholeFile(ModulesFolder() / "Probe.dll", MinimalElf(ResourcesWith(ProductBlock())));
  const std::vector<std::uint8_t> block = LoadBlock(u"Probe.dll");
  void* value = nullptr;
  std::uint32_t length = 0;
  // In turn: a key absent from an existing table, a table of another language, an unknown child of
  // the root, and a step below a string, which has no children.
  for (const char16_t* missing : {u"\\StringFileInfo\\0411fde9\\Comments", u"\\StringFileInfo\\040904b0\\FileVersion",
                                  u"\\Nothing", u"\\StringFileInfo\\0411fde9\\FileVersion\\Deeper"}) {
    EXPECT_FALSE(VerQueryValueW(block.data(), missing, &value, &length)) << text::Utf16ToUtf8Lossy(missing);
  }
  EXPECT_TRUE(VerQueryValueW(block.data(), u"", &value, &length)) << "the root, as \"\\\"";

  // A string value must be a text: callers read it up to its terminator.
  std::vector<std::uint8_t> binary = block;
  // Eleven characters and the terminator make 24 bytes. A key starts 6 bytes into its node, right
  // after the type, so the type is the two bytes before the match.
  const std::string key("F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0", 24);
  const auto key_at = std::search(binary.begin(), binary.end(), key.begin(), key.end());
  ASSERT_NE(key_at, binary.end());
  *(key_at - 2) = 0;  // the node's type: binary
  EXPECT_FALSE(VerQueryValueW(binary.data(), kFileVersionKey, &value, &length));
  // This is still the length from the root query above: the failed query left it alone.
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));

  // A copy cut short says so in its root: what was cut off is missing, never read.
  const std::size_t cut = block.size() - 8;
  std::vector<std::uint8_t> copy(cut);
  ASSERT_TRUE(GetFileVersionInfoW(u"Probe.dll", 0, static_cast<std::uint32_t>(cut), copy.data()));
  // The 8 bytes cut off reach into the Translation entry, while the root's fixed value near the
  // start survives.
  EXPECT_FALSE(VerQueryValueW(copy.data(), u"\\VarFileInfo\\Translation", &value, &length));
  EXPECT_TRUE(VerQueryValueW(copy.data(), u"\\", &value, &length));
  // The header is three 16-bit words, 6 bytes, so 5 is one too few.
  EXPECT_FALSE(GetFileVersionInfoW(u"Probe.dll", 0, 5, copy.data())) << "no room for the root's header";
  EXPECT_EQ(LastWin32Error(), kErrorInsufficientBuffer);
}

TEST(VersionTextTest, OnlyFourSixteenBitPartsMakeAVersion) {
  // 65535 is the largest part that fits; 65536 below is the first that does not. The outer
  // parentheses keep the macro from splitting at the commas.
  EXPECT_EQ(ParseVersionText("0.1.65535.4"), (std::array<std::uint16_t, 4>{0, 1, 65535, 4}));
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.65536", "1.2..4", "1.2.3.4 ", "-1.2.3.4", "a.b.c.d"}) {
    EXPECT_FALSE(ParseVersionText(bad)) << bad;
    EXPECT_EQ(MakeVersionBlock(bad, u"Probe.dll").error(), kErrorInvalidParameter) << bad;
  }
}

TEST_F(VersionInfoTest, TheMachineClaimsWindows61UntilItsSettingSaysOtherwise) {
  // Returns the error code, not a bool, so that a system too old is not mistaken for a bad
  // argument.
  const auto major_at_least = [](std::uint32_t major) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    const std::uint64_t mask = VerSetConditionMask(0, kVerMajorVersion, kVerGreaterEqual);
    const bool holds = VerifyVersionInfoW(&info, kVerMajorVersion, mask);
    return holds ? kSuccess : LastWin32Error();
  };
  // Asks for major, minor and service pack together. They are weighed in that order: a later one
  // counts only while those before it are equal.
  const auto at_least = [](std::uint32_t major, std::uint32_t minor, std::uint16_t service_pack) {
    OSVERSIONINFOEXW info{};
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = service_pack;
    const std::uint32_t fields = kVerMajorVersion | kVerMinorVersion | kVerServicePackMajor;
    return VerifyVersionInfoW(&info, fields, VerSetConditionMask(0, fields, kVerGreaterEqual));
  };
  EXPECT_EQ(major_at_least(6), kSuccess);
  EXPECT_EQ(major_at_least(7), kErrorOldWinVersion);
  EXPECT_TRUE(at_least(6, 1, 0));
  EXPECT_FALSE(at_least(6, 1, 1));
  EXPECT_FALSE(at_least(6, 2, 0));

  auto key = registry::Key::Create(registry::Hive::kLocalMachine, std::u16string_view(kWindowsVersionKey),
                                   registry::Access::kWrite);
  ASSERT_TRUE(key.ok());
  // The claim becomes 7.0, and the calls below must see it at once. Its minor 0 is less than the 2
  // asked for in the last check, which passes on the major alone.
  ASSERT_TRUE(key->SetDword(u"CurrentMajorVersionNumber", 7).ok());
  ASSERT_TRUE(key->SetDword(u"CurrentMinorVersionNumber", 0).ok());
  EXPECT_EQ(major_at_least(6), kSuccess);
  EXPECT_EQ(major_at_least(7), kSuccess);
  EXPECT_EQ(major_at_least(8), kErrorOldWinVersion);
  EXPECT_TRUE(at_least(6, 2, 3)) << "a greater major decides before minor and service pack";
}

TEST_F(VersionInfoTest, AVersionTestWithoutItsPartsIsRefused) {
  OSVERSIONINFOEXW info{};
  // This mask has a condition for the major version alone, so asking about the minor version below
  // finds none.
  const std::uint64_t major = VerSetConditionMask(0, kVerMajorVersion, kVerGreaterEqual);
  EXPECT_FALSE(VerifyVersionInfoW(nullptr, kVerMajorVersion, major));
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
  EXPECT_FALSE(VerifyVersionInfoW(&info, 0, major)) << "no field";
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
  EXPECT_FALSE(VerifyVersionInfoW(&info, kVerMinorVersion, major)) << "a field without a condition";
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace torven::platform
