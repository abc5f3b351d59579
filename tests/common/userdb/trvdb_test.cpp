#include "common/userdb/trvdb/trvdb_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven::userdb {
namespace {

class TrvdbTest : public testing::UserDatabaseTest {
 protected:
  TrvdbTest() {
    const auto blob = testing::FingerTemplateBlob(99, 32);
    std::ofstream(template_file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  }

  int Run(std::vector<std::string> args, const std::string& input = {}) {
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return RunTrvdb(args, in, out_, err_);
  }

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
  ASSERT_EQ(Run({"add", "--account", "taro", "--person", "Taro", "--template", template_file_, "--identify-only"},
                "Pa55word!\r\n"),
            0);
  EXPECT_EQ(out_.str(), "added record 1\n");

  ASSERT_EQ(Run({"list"}), 0);
  EXPECT_EQ(out_.str().find("Pa55word"), std::string::npos);
  EXPECT_NE(out_.str().find("record 1: account \"taro\", domain \"\\localhost\\\", person \"Taro\", identify only"),
            std::string::npos)
      << out_.str();

  std::vector<TrvDbRecord> records(2);
  ASSERT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  EXPECT_EQ(records[0].password.Text(), u"Pa55word!");
  EXPECT_EQ(records[1].password.Text(), u"Pa55word!");
  EXPECT_EQ(records[1].templateBlob[0], 1) << "the credential ID is the record number";
  EXPECT_EQ(records[0].fingerPosition, 3);
}

TEST_F(TrvdbTest, RefusesIncompleteCommandsInWords) {
  EXPECT_EQ(Run({"add", "--account", "taro", "--template", template_file_}), 2);
  EXPECT_NE(err_.str().find("missing --person"), std::string::npos);
  EXPECT_EQ(Run({"add", "--account", "t", "--person", "T", "--template", (root() / "none").string()}), 2);
  EXPECT_EQ(Run({"add", "--account", "t", "--person", "T", "--template", template_file_, "--level", "9"}), 2);
  EXPECT_EQ(Run({"remove"}), 2);
  testing::UserDatabaseSetup::SetPath(u"relative/");
  EXPECT_EQ(Run({"list"}), 1);
  EXPECT_NE(err_.str().find("(3)"), std::string::npos);
}

TEST_F(TrvdbTest, AddingToADamagedDatabaseBuildsOnTheBackup) {
  const std::vector<std::string> add = {"add", "--account", "taro", "--person", "Taro", "--template", template_file_};
  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  const auto main_file = TrvDbFile().MainFile();
  const auto backup = testing::ReadBytes(TrvDbFile().BackupFile());
  auto damaged = testing::ReadBytes(main_file);
  damaged[30] ^= 0x01;
  testing::WriteBytes(main_file, damaged);

  ASSERT_EQ(Run(add, "pw\n"), 0) << err_.str();
  EXPECT_EQ(out_.str(), "added record 2\n");
  ASSERT_EQ(Run({"list"}), 0);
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

TEST_F(TrvdbTest, ListingAFifoInPlaceOfTheDatabaseFailsAtOnce) {
  ASSERT_EQ(::mkfifo(TrvDbFile().MainFile().c_str(), 0600), 0);
  EXPECT_EQ(Run({"list"}), 1);
  EXPECT_NE(err_.str().find("(5)"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace torven::userdb
