/*
 * Drives RunTrvdb in process, with string streams for input, output and errors, and checks exit
 * codes, messages and the stored bytes. The test class writes a template file below the fixture's
 * root, and Run gives the tool one command and keeps its output until the next. Results are read
 * back with the `list` command, through TrvDbFile, or as raw file bytes. In these tests 0 means
 * success, 2 a command refused for its arguments or input, and 1 a database that cannot be reached
 * or read.
 */
#include "common/userdb/trvdb/trvdb_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/userdb/db_layout.h"
#include "common/userdb/trv_db_file.h"
#include "platform/registry.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven::userdb {
namespace {

class TrvdbTest : public testing::UserDatabaseTest {
 protected:
  // The file holds credential ID 99 and 32 data bytes. 99 differs from the record numbers used
  // here, so a test can tell whether the tool replaced the ID.
  TrvdbTest() {
    const auto blob = testing::FingerTemplateBlob(99, 32);
    std::ofstream(template_file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  }

  // Both streams are emptied first, so a check after Run sees the text of that one command. The
  // default input is empty, which `add` treats as an empty password.
  int Run(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return RunTrvdb(args, in, out_, err_);
  }

  // Built from root(), which the base class has ready by then, and before the constructor body
  // writes the file.
  std::string template_file_ = (root() / "finger.bin").string();
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(TrvdbTest, AddsWithThePasswordFromInputAndNeverPrintsIt) {
  ASSERT_EQ(Run({"add", "--account", "taro", "--person", "Taro", "--template", template_file_, "--finger", "3"},
                "Pa55word!\n"),
            0)
      << err_.str();
  EXPECT_EQ(out_.str(), "added record 0\n");
  // The same password, now ended by CR LF: the stored text below must not keep the CR.
  ASSERT_EQ(Run({"add", "--account", "taro", "--person", "Taro", "--template", template_file_, "--identify-only"},
                "Pa55word!\r\n"),
            0);
  EXPECT_EQ(out_.str(), "added record 1\n");

  ASSERT_EQ(Run({"list"}), 0);
  EXPECT_EQ(out_.str().find("Pa55word"), std::string::npos);
  EXPECT_NE(out_.str().find("record 1: account \"taro\", domain \"\\localhost\\\", person \"Taro\", identify only"),
            std::string::npos)
      << out_.str();

  // Reads the stored records directly, since the listing does not show the password. The first
  // template byte is the low byte of the credential ID, so record 1 must hold 1 there and no
  // longer the file's 99.
  std::vector<TrvDbRecord> records(2);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  EXPECT_EQ(records[0].password.Text(), u"Pa55word!");
  EXPECT_EQ(records[1].password.Text(), u"Pa55word!");
  EXPECT_EQ(records[1].templateBlob[0], 1) << "the credential ID is the record number";
  EXPECT_EQ(records[0].fingerPosition, 3);
}

// A missing option, a template file that does not exist, a level outside 1 to 5 and a `remove`
// without arguments end with 2. A bad folder setting is no fault of the command, so `list` ends
// with 1.
TEST_F(TrvdbTest, RefusesIncompleteCommandsInWords) {
  EXPECT_EQ(Run({"add", "--account", "taro", "--template", template_file_}), 2);
  EXPECT_NE(err_.str().find("missing --person"), std::string::npos);
  EXPECT_EQ(Run({"add", "--account", "t", "--person", "T", "--template", (root() / "none").string()}), 2);
  EXPECT_EQ(Run({"add", "--account", "t", "--person", "T", "--template", template_file_, "--level", "9"}), 2);
  EXPECT_EQ(Run({"remove"}), 2);
  testing::UserDatabaseSetup::SetPath(u"relative/");
  EXPECT_EQ(Run({"list"}), 1);
  EXPECT_NE(err_.str().find("is not an absolute path"), std::string::npos);
}

// Each option's fault is told against that option, and a record without an
// account name or a password is never stored.
TEST_F(TrvdbTest, RefusesABadOptionOrAnEmptyNameOrPasswordNamingIt) {
  // `extra` is appended to an otherwise complete `add`, `input` is the whole standard input, and
  // `said` must occur in the error text.
  struct Case {
    std::vector<std::string> extra;
    std::string input;
    std::string_view said;
  };
  const Case cases[] = {
      {{"--finger", "x"}, "pw\n", "--finger takes a number 0 to 65535, not 'x'"},
      {{"--authority", "70000"}, "pw\n", "--authority takes a number 0 to 65535, not '70000'"},
      {{"--level", "0"}, "pw\n", "--level takes 1 to 5, not '0'"},
      {{"--account", ""}, "pw\n", "--account NAME is empty"},
      {{}, "\n", "the password (the first line of standard input) is empty"},
      {{}, "", "the password (the first line of standard input) is empty"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"add", "--person", "Taro", "--template", template_file_};
    // The default account is left out when the case brings its own. For `--account ""` the empty
    // name is then the one the tool gets, not a second value after "taro".
    if (std::find(c.extra.begin(), c.extra.end(), "--account") == c.extra.end()) {
      args.insert(args.end(), {"--account", "taro"});
    }
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(args, c.input), 2) << c.said;
    EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
  }
  // After six refused commands the main file must still be absent, so the refusal comes before
  // anything is written.
  EXPECT_FALSE(std::filesystem::exists(TrvDbFile().MainFile()));
}

// The real cause of an unreachable database is named, and a machine root
// that is not there is not made.
TEST_F(TrvdbTest, NamesWhyTheDatabaseCannotBeReachedAndMakesNothing) {
  const std::filesystem::path missing_root = root() / "no-root";
  const std::filesystem::path file_root = root() / "a-file";
  // One plain file serves two cases: as the machine root and as the database folder.
  std::ofstream(file_root) << "x";
  struct Case {
    std::string name;
    // Runs before TORVEN_ROOT is replaced, so a changed setting goes to the fixture's own root.
    // The change lasts into later cases: once "no setting" has deleted the value, each case after
    // it writes its own path.
    std::function<void()> arrange;
    std::optional<std::string> machine_root;
    std::string said;
  };
  const Case cases[] = {
      {"missing root", [] {}, missing_root.string(), "does not exist: nothing is set up there"},
      {"root is a file", [] {}, file_root.string(), "is not a folder"},
      {"no setting",
       [] {
         auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine,
                                                  std::u16string_view(kLocationKey),
                                                  platform::registry::Access::kWrite);
         // A failed ASSERT leaves just this lambda; the loop goes on and runs the commands.
         ASSERT_TRUE(key.ok());
         ASSERT_TRUE(key->DeleteValue(std::u16string_view(kLocationValue)).ok());
       },
       std::nullopt, "cannot read the database folder setting `path` of HKLM\\SOFTWARE\\NORTAVI SOFT\\TORVEN: "
                     "the system cannot find the file specified (2)"},
      {"relative setting", [] { testing::UserDatabaseSetup::SetPath(u"relative/"); }, std::nullopt,
       "is not an absolute path: 'relative/'"},
      {"missing folder", [this] { testing::UserDatabaseSetup::SetPath((root() / "gone").u16string()); },
       std::nullopt, "the database folder " + (root() / "gone").string() + " does not exist"},
      {"folder is a file", [&] { testing::UserDatabaseSetup::SetPath(file_root.u16string()); }, std::nullopt,
       "the database folder " + file_root.string() + " is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Lives for one round, and stays empty where the case keeps the fixture's root.
    std::optional<torven::testing::ScopedEnvironment> machine_root;
    if (c.machine_root) machine_root.emplace("TORVEN_ROOT", *c.machine_root);
    EXPECT_EQ(Run({"list"}), 1);
    EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
    // The writing command must give the same cause as `list`, with 1 and not 2, as its arguments
    // are complete.
    EXPECT_EQ(Run({"add", "--account", "taro", "--person", "Taro", "--template", template_file_}, "pw\n"), 1);
    EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(std::filesystem::exists(missing_root));
}

// Two adds give both files content before the main file is damaged.
TEST_F(TrvdbTest, AddingToADamagedDatabaseBuildsOnTheBackup) {
  const std::vector<std::string> add = {"add", "--account", "taro", "--person", "Taro", "--template", template_file_};
  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  const auto main_file = TrvDbFile().MainFile();
  const auto backup = testing::ReadBytes(TrvDbFile().BackupFile());
  auto damaged = testing::ReadBytes(main_file);
  // One flipped bit leaves the file's length as it was, so the damage has to be found from the
  // content.
  damaged[30] ^= 0x01;
  testing::WriteBytes(main_file, damaged);

  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  // Number 2 shows that the backup already held records 0 and 1; starting afresh would have given
  // 0.
  EXPECT_EQ(out_.str(), "added record 2\n");
  ASSERT_EQ(Run({"list"}), 0);
  // "3 records\n" is exactly 10 characters, so the comparison covers the whole first line.
  EXPECT_EQ(out_.str().substr(0, 10), "3 records\n");

  // With both copies damaged, nothing is added and nothing is overwritten.
  damaged = testing::ReadBytes(main_file);
  damaged[30] ^= 0x01;
  testing::WriteBytes(main_file, damaged);
  testing::WriteBytes(TrvDbFile().BackupFile(), backup);
  EXPECT_EQ(Run(add, "pw\n"), 1);
  EXPECT_NE(err_.str().find("damaged"), std::string::npos) << err_.str();
  EXPECT_EQ(testing::ReadBytes(TrvDbFile().BackupFile()), backup);
  EXPECT_EQ(testing::ReadBytes(main_file), damaged);
}

// Opening a FIFO for reading normally blocks until a writer comes. With no writer here, a plain
// open would hang the test instead of failing.
TEST_F(TrvdbTest, ListingAFifoInPlaceOfTheDatabaseFailsAtOnce) {
  ASSERT_EQ(::mkfifo(TrvDbFile().MainFile().c_str(), 0600), 0);
  EXPECT_EQ(Run({"list"}), 1);
  EXPECT_NE(err_.str().find("(5)"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace torven::userdb
