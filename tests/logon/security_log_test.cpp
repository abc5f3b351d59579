/*
 * Writes security log entries through MHubBase::WriteSecurityLog, which takes entry numbers, and
 * through SecurityLogFile, which takes ready codes, then reads the results back from disk and
 * registry. Log files lie in one folder below the test's machine root, and a file written through
 * the log is listed as a value of the SECURITY_LOG key. The fixture stores a QVX_SERVER value
 * first, because without it WriteSecurityLog writes nothing.
 */
#include "logon/common/security_log/security_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "logon/common/security_log/security_log_line.h"
#include "logon/common/server/mhub_base.h"
#include "platform/clock.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven {
namespace {

namespace fs = std::filesystem;

const std::u16string kListKey = std::u16string(testing::kGinaKey) + u"\\SECURITY_LOG";

// The digest covers the text before it, without the separating space or the newline. The
// single-digit month, day and time fields show the zero padding: month 4 becomes 04.
TEST(SecurityLogLineTest, LineCarriesTheDigestOfItsOwnText) {
  platform::LocalTime time;
  time.year = 2011;
  time.month = 4;
  time.day = 5;
  time.hour = 9;
  time.minute = 7;
  time.second = 3;
  // SHA-1 of the 25 bytes "1 2011/04/05 09:07:03 101", computed with another tool.
  EXPECT_EQ(logon::FormatSecurityLogLineAt(1, u"101", time),
            "1 2011/04/05 09:07:03 101 4d0f20bf2613b97c105680336e7506e526a8005b\n");
}

class SecurityLogTest : public testing::LogonTest {
 protected:
  SecurityLogTest() { SetText(testing::kGinaKey, u"QVX_SERVER", u"https://localhost:1/UtilityService.asmx"); }

  fs::path Folder() const { return root() / "ProgramData" / "NORTAVI SOFT" / "QVX" / "LogFiles"; }
  // Binary mode keeps a carriage return visible in the result, and a missing file gives an empty
  // list.
  static std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  platform::FakeClock clock_;
  MHubBase base_;
};

TEST_F(SecurityLogTest, EntriesAreNumberedPerFileAndListed) {
  // Entry numbers are not the codes in the file: 104, 106 and 107 come out as 101, 201 and 202.
  for (std::uint32_t entry : {104u, 106u, 107u}) EXPECT_EQ(base_.WriteSecurityLog(entry), com::S_OK);
  const auto lines = Lines(Folder() / "QVXLOG.000");
  ASSERT_EQ(lines.size(), 3u);
  const char* codes[] = {"101", "201", "202"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string number, date, time, code, digest;
    fields >> number >> date >> time >> code >> digest;
    EXPECT_EQ(number, std::to_string(i + 1));
    EXPECT_EQ(code, codes[i]);
    // Formatting the line anew checks the digest too; the two agree only if the time has not moved
    // since the entry was written. getline removed the newline, so it is added back.
    EXPECT_EQ(lines[i] + "\n", FormatSecurityLogLine(static_cast<std::uint32_t>(i + 1),
                                                            std::u16string(code.begin(), code.end())));
  }
  EXPECT_EQ(ValueNames(kListKey), std::vector<std::u16string>{u"QVXLOG.000"});
  EXPECT_EQ(Text(kListKey, u"QVXLOG.000"), std::u16string(Folder().u16string()) + u"/QVXLOG.000");
  struct stat info {};
  ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SecurityLogTest, EntriesAreGatedByTheServerAndTheLogSwitches) {
  // With this setting entry 104 is still written, while 105, 106 and 107 are switched off.
  SetDword(std::u16string(testing::kSuiteRoot) + u"\\LOG", u"LogGinaSetting", 0x10);
  EXPECT_EQ(base_.WriteSecurityLog(104), com::S_OK);
  for (std::uint32_t skipped : {105u, 106u, 107u, 103u, 108u}) EXPECT_EQ(base_.WriteSecurityLog(skipped), com::S_FALSE);
  EXPECT_EQ(Lines(Folder() / "QVXLOG.000").size(), 1u);

  ASSERT_TRUE(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, testing::kGinaKey,
                                            platform::registry::Access::kAll)
                  ->DeleteValue(u"QVX_SERVER")
                  .ok());
  // A missing server gives S_OK, not the S_FALSE of a switched-off entry, so only the unchanged
  // line count shows that nothing was written.
  EXPECT_EQ(base_.WriteSecurityLog(104), com::S_OK);
  EXPECT_EQ(Lines(Folder() / "QVXLOG.000").size(), 1u);
}

TEST_F(SecurityLogTest, FullFileMovesToTheNextNumberWhichIsListed) {
  SecurityLogFile log(u"NORTAVI SOFT", u"QVX");
  fs::path folder;
  ASSERT_EQ(log.GetLogFolder(folder), com::S_OK);
  EXPECT_EQ(log.GetLogFolder(folder), com::S_FALSE);
  std::ofstream(folder / "QVXLOG.000").close();
  fs::resize_file(folder / "QVXLOG.000", kLogFileSizeLimit + 1);
  EXPECT_EQ(log.AppendLine(u"101"), com::S_OK);
  EXPECT_EQ(fs::file_size(folder / "QVXLOG.000"), kLogFileSizeLimit + 1);
  EXPECT_EQ(Lines(folder / "QVXLOG.001").size(), 1u);
  // The full file was never opened through the log, so only the new one is listed.
  EXPECT_EQ(ValueNames(kListKey), std::vector<std::u16string>{u"QVXLOG.001"});

  // A file at the limit itself is still appended to.
  fs::resize_file(folder / "QVXLOG.001", kLogFileSizeLimit);
  // The size is judged before the write, so this line may take the file past the limit.
  EXPECT_EQ(log.AppendLine(u"102"), com::S_OK);
  EXPECT_FALSE(fs::exists(folder / "QVXLOG.002"));
}

TEST_F(SecurityLogTest, AFileWhoseListingWasLostIsListedAgain) {
  EXPECT_EQ(base_.WriteSecurityLog(104), com::S_OK);
  ASSERT_TRUE(platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kListKey,
                                            platform::registry::Access::kAll)
                  ->DeleteValue(u"QVXLOG.000")
                  .ok());
  EXPECT_EQ(base_.WriteSecurityLog(105), com::S_OK);
  EXPECT_EQ(ValueNames(kListKey), std::vector<std::u16string>{u"QVXLOG.000"});
}

TEST_F(SecurityLogTest, ASecondWriterAndForeignFilesAreRefused) {
  SecurityLogFile log(u"NORTAVI SOFT", u"QVX");
  platform::files::LockedFile held;
  fs::path path;
  ASSERT_EQ(log.OpenCurrentFile(held, path), com::S_OK);
  // Error 32 is a sharing violation: the lock belongs to the open file, so even the same
  // SecurityLogFile object cannot append while held has it.
  EXPECT_EQ(log.AppendLine(u"101"), com::HRESULT_FROM_WIN32(32));
  // Assigning an empty LockedFile releases the lock; otherwise the appends below would fail for
  // that reason instead.
  held = platform::files::LockedFile();

  // A link in place of a log file is not followed, and no later number is tried.
  fs::remove(path);
  const fs::path elsewhere = root() / "elsewhere";
  std::ofstream(elsewhere).close();
  fs::create_symlink(elsewhere, path);
  EXPECT_EQ(log.AppendLine(u"101"), com::HRESULT_FROM_WIN32(5));
  EXPECT_EQ(fs::file_size(elsewhere), 0u);
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_TRUE(com::FAILED(log.AppendLine(u"101")));
  // Only a file over the size limit leads to the next number; a failure to open one does not.
  EXPECT_FALSE(fs::exists(Folder() / "QVXLOG.001"));

  // The names become folder names, so .. would climb out of the log tree; it is refused as an
  // invalid parameter, error 87.
  EXPECT_EQ(SecurityLogFile(u"..", u"QVX").AppendLine(u"101"), com::HRESULT_FROM_WIN32(87));
}

}  // namespace
}  // namespace torven
