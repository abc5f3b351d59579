/*
 * Writes module files below the test's machine root and loads them through LoadDataModule, to see
 * where a name is looked up, which files are refused and which language a string comes from. A
 * bare name is looked for in the modules folder, while a path is used as given. Failures are
 * checked in the returned result and, for some, in the thread's last error too. The string tests
 * change the language of the running thread and must put it back.
 */
#include "platform/data_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/last_error.h"
#include "platform/machine_root.h"
#include "platform/ui/resource_file.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;
using ui::kLanguageEnglishUs;
using ui::kLanguageJapanese;

// Creates the folder first, and the temporary stream closes the file before the function returns,
// so a load that follows sees all the bytes.
void WriteFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

class DataModuleTest : public torven::testing::MachineRootTest {
 protected:
  // "Texts.dll" in the modules folder: string 1 in Japanese and English,
  // string 2 in English only, string 3 in German only.
  static void InstallTexts() {
    // Each string drops one more language, so ids 1, 2 and 3 reach one step further in the
    // fallback.
    const ui::TextsByLanguage texts{
        {kLanguageJapanese, {{{1, u"指"}}, {}}},
        {kLanguageEnglishUs, {{{1, u"finger"}, {2, u"vein"}}, {}}},
        {0x0407, {{{3, u"Finger"}}, {}}},
    };
    WriteFile(ModulesFolder() / "Texts.dll", EncodeResourceFile(texts).value());
  }
};

TEST_F(DataModuleTest, ABareNameIsReadFromTheModulesFolderOnly) {
  InstallTexts();
  const auto module = LoadDataModule("Texts.dll");
  ASSERT_TRUE(module.ok());
  EXPECT_EQ((*module)->LoadString(1), u"指");

  const fs::path elsewhere = root() / "elsewhere";
  fs::create_directories(elsewhere);
  // The copy gets a new name so that a bare "Other.dll" could only be found by searching outside
  // the modules folder.
  fs::copy_file(ModulesFolder() / "Texts.dll", elsewhere / "Other.dll");
  EXPECT_EQ(LoadDataModule("Other.dll").error(), kErrorModNotFound);
  EXPECT_TRUE(LoadDataModule(elsewhere / "Other.dll").ok());
  EXPECT_TRUE(LoadDataModule((elsewhere / "Other.dll").string()).ok());
}

TEST_F(DataModuleTest, MissingAndMalformedModulesFail) {
  EXPECT_EQ(LoadDataModule("").error(), kErrorModNotFound);
  EXPECT_EQ(LoadDataModule("Absent.dll").error(), kErrorModNotFound);
  EXPECT_EQ(LastWin32Error(), kErrorModNotFound);
  EXPECT_EQ(LoadDataModule(ModulesFolder()).error(), kErrorModNotFound) << "a folder";

  // Starts with the right letters, so it is the data after them that makes the file malformed.
  const std::uint8_t garbage[] = {'T', 'R', 'V', 'R', 'E', 'S', 0, 1, 9, 9, 9, 9};
  WriteFile(ModulesFolder() / "Bad.dll", garbage);
  EXPECT_EQ(LoadDataModule("Bad.dll").error(), kErrorBadFormat);
  EXPECT_EQ(LastWin32Error(), kErrorBadFormat);

  // A code module is not read as one of ours (and is never run).
  std::ofstream(ModulesFolder() / "Code.dll") << "\x7f" "ELF";
  EXPECT_EQ(LoadDataModule("Code.dll").error(), kErrorBadFormat);
}

TEST_F(DataModuleTest, StringsFollowTheThreadLanguageAndFallBack) {
  InstallTexts();
  const auto module = LoadDataModule("Texts.dll");
  ASSERT_TRUE(module.ok());
  const ui::ResourceSet& texts = **module;
  // Nothing has set a language on this thread yet, so this is the default.
  EXPECT_EQ(ui::ThreadLanguage(), kLanguageJapanese);
  EXPECT_EQ(texts.LoadString(1), u"指");
  EXPECT_EQ(texts.LoadString(2), u"vein") << "English when there is no Japanese";
  EXPECT_EQ(texts.LoadString(3), u"Finger") << "any language when neither";
  EXPECT_FALSE(texts.LoadString(4));

  ui::SetThreadLanguage(kLanguageEnglishUs);
  EXPECT_EQ(texts.LoadString(1), u"finger");
  // The new thread still has the default, although this one was just set to English.
  std::thread([&] { EXPECT_EQ(texts.LoadString(1), u"指") << "each thread has its own language"; }).join();
  // Neutral brings the default back; without it, later tests on this thread would start in
  // English.
  ui::SetThreadLanguage(ui::kLanguageNeutral);
  EXPECT_EQ(ui::ThreadLanguage(), kLanguageJapanese);
}

}  // namespace
}  // namespace torven::platform
