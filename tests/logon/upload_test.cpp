/*
 * Uploads listed security logs to a simulated service and checks what was sent and what is left
 * behind. The list is a registry key whose value names are file names and whose data are full
 * paths; a test fills it through MakeLog or List, points the client at a server and runs one pass.
 * An entry and its file go once the server accepts them, while a refusal or time-out ends the pass
 * and keeps the rest for the next one. The timing tests move a fake clock, so no real time is
 * spent waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "logon/common/security_log/security_log_file.h"
#include "logon/common/security_log/security_log_line.h"
#include "logon/common/server/mhub_base.h"
#include "platform/clock.h"
#include "tests/logon/support/settings_server_fixture.h"

namespace torven {
namespace {

namespace fs = std::filesystem;
using com::HRESULT_FROM_WIN32;

const std::u16string kListKey = std::u16string(testing::kGinaKey) + u"\\SECURITY_LOG";

class UploadTest : public testing::SettingsServerTest {
 protected:
  fs::path Folder() const { return root() / "ProgramData" / "NORTAVI SOFT" / "QVX" / "LogFiles"; }

  // A log file of `lines` well-formed lines, listed as the log would.
  void MakeLog(int number, int lines) {
    // The name needs 11 bytes with its terminator, for example QVXLOG.002 for number 2.
    char name[24];
    std::snprintf(name, sizeof name, "QVXLOG.%03d", number);
    // The folder is asked of the log class itself, so the files lie where the log would have put
    // them.
    fs::path folder;
    (void)SecurityLogFile(u"NORTAVI SOFT", u"QVX").GetLogFolder(folder);
    // Binary mode keeps the line ends exactly as the formatter wrote them.
    std::ofstream file(folder / name, std::ios::binary);
    for (int line = 1; line <= lines; ++line) file << FormatSecurityLogLine(static_cast<std::uint32_t>(line), u"201");
    List(name, (folder / name).string());
  }
  void List(std::string_view name, const std::string& path) {
    // Each byte is widened to one UTF-16 unit, which is right only for ASCII names and paths.
    SetText(kListKey, std::u16string(name.begin(), name.end()), std::u16string(path.begin(), path.end()));
  }

  void SetPassTimeOut(std::chrono::milliseconds time) {
    logon::TransportTimeouts timeouts;
    // Only the upload limit is changed; the other time-outs keep their defaults.
    timeouts.upload = time;
    base_.SetTransportTimeouts(timeouts);
  }

  MHubBase base_;
};

// The files are listed as 2, 0, 1 and hold 1, 2 and 3 lines, so the line counts received show the
// order. Counts of 1, 2, 3 mean the order of listing; sorting by number would have given 2, 3, 1.
TEST_F(UploadTest, EveryListedFileGoesInListOrderAndIsDeleted) {
  StartService("uploadResult = 0\n");
  PointAtServer();
  MakeLog(2, 1);
  MakeLog(0, 2);
  MakeLog(1, 3);
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  const auto uploads = service_->Uploads();
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0].lines.size(), 1u);
  EXPECT_EQ(uploads[1].lines.size(), 2u);
  EXPECT_EQ(uploads[2].lines.size(), 3u);
  for (const auto& upload : uploads) EXPECT_TRUE(upload.digests_ok);
  EXPECT_TRUE(ValueNames(kListKey).empty());
  EXPECT_TRUE(fs::is_empty(Folder()));
  EXPECT_EQ(Requests()[0].Header("SOAPAction"), "\"http://quorvex.nortavi.jp/UtilityService/UploadLogFile\"");
}

// A listed log that has vanished must not go unnoticed: the server gets a single line numbered 1
// with code 301 in its place, and the entry is then removed as after a normal upload.
TEST_F(UploadTest, AMissingFileIsReplacedByOneLineOf301) {
  StartService("uploadResult = 0\n");
  PointAtServer();
  MakeLog(0, 1);
  fs::remove(Folder() / "QVXLOG.000");
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  const auto uploads = service_->Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].lines.size(), 1u);
  EXPECT_TRUE(uploads[0].lines[0].starts_with("1 "));
  EXPECT_NE(uploads[0].lines[0].find(" 301 "), std::string::npos);
  EXPECT_TRUE(uploads[0].digests_ok);
  EXPECT_TRUE(ValueNames(kListKey).empty());
}

TEST_F(UploadTest, ARefusingServerStopsThePassAndKeepsEverything) {
  StartService("uploadResult = 1\n");
  PointAtServer();
  MakeLog(0, 1);
  MakeLog(1, 1);
  EXPECT_EQ(base_.UploadSecurityLog(), com::E_FAIL);
  // Two files were listed but only one was sent, so the first refusal ended the pass.
  EXPECT_EQ(service_->Uploads().size(), 1u);
  EXPECT_EQ(ValueNames(kListKey), (std::vector<std::u16string>{u"QVXLOG.000", u"QVXLOG.001"}));
  EXPECT_TRUE(fs::exists(Folder() / "QVXLOG.000"));

  // The substitute line of a missing file is refused the same way.
  fs::remove(Folder() / "QVXLOG.000");
  EXPECT_EQ(base_.UploadSecurityLog(), com::E_FAIL);
  // The entry of the missing file stays as well, so its substitute line is sent again in a later
  // pass.
  EXPECT_EQ(ValueNames(kListKey).size(), 2u);
}

// An entry needs both a log file's name and a path that fits it. The first bad entry fails by its
// name; the second has a valid name but points outside the log folder.
TEST_F(UploadTest, EntriesThatNameNoLogFileOfOursAreDroppedUnread) {
  StartService("uploadResult = 0\n");
  PointAtServer();
  const fs::path secret = root() / "secret.txt";
  std::ofstream(secret) << "do not send\n";
  List("passwd", secret.string());
  List("QVXLOG.005", secret.string());
  // A good entry listed after the bad ones is still sent, so dropping an entry does not end the
  // pass.
  MakeLog(0, 1);
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  const auto uploads = service_->Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_NE(uploads[0].lines[0].find(" 201 "), std::string::npos);
  EXPECT_TRUE(ValueNames(kListKey).empty());
  // Only the entries are dropped; a file that is not one of the logs is not deleted.
  EXPECT_TRUE(fs::exists(secret));
}

TEST_F(UploadTest, NothingIsSentWithoutAServerOrToAPlainRemoteOne) {
  MakeLog(0, 1);
  // With no server set the pass succeeds without doing anything, and the log waits for a later
  // one.
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  SetText(testing::kGinaKey, u"QVX_SERVER", u"http://192.0.2.10:4544/UtilityService.asmx");
  EXPECT_EQ(base_.UploadSecurityLog(), HRESULT_FROM_WIN32(12006));
  EXPECT_EQ(ValueNames(kListKey).size(), 1u);
  EXPECT_TRUE(fs::exists(Folder() / "QVXLOG.000"));
}

// A file of no lines is not treated as a missing one: it is sent with an empty log element and no
// 301 line.
TEST_F(UploadTest, AnEmptyFileIsSentAsAnEmptyLog) {
  StartService("uploadResult = 0\n");
  PointAtServer();
  MakeLog(0, 0);
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  ASSERT_EQ(service_->Uploads().size(), 1u);
  EXPECT_TRUE(service_->Uploads()[0].lines.empty());
  EXPECT_NE(Requests()[0].body.find("<clientLog></clientLog>"), std::string::npos);
}

// Two bytes a second keep clear of any stall limit, so without the pass's
// time-out such a server holds the logon screen for as long as it likes.
TEST_F(UploadTest, ATricklingServerIsCutOffAtThePassTimeOut) {
  platform::FakeClock clock;
  constexpr std::uint64_t kPassMs = 30'000;
  const std::uint64_t start = platform::clock::MonotonicMs();
  // The clock stops at the deadline while bytes go on, so the cut must come
  // exactly then; a client that ignored it would read the whole reply.
  StartTls([&](const sim::HttpRequest&) {
    sim::HttpReply reply = sim::XmlReply(200, std::string(20'000, ' '));
    reply.pace = [&](std::size_t) {
      // The clock moves 500 ms a step, so the deadline of 30,000 ms is reached after 60 steps,
      // long before the 20,000 blanks are through.
      if (platform::clock::MonotonicMs() - start < kPassMs) clock.Advance(500);
      return true;
    };
    return reply;
  });
  PointAtServer();
  MakeLog(0, 1);
  SetPassTimeOut(std::chrono::milliseconds(kPassMs));
  // 12002 is the time-out error of the Windows HTTP libraries.
  EXPECT_EQ(base_.UploadSecurityLog(), HRESULT_FROM_WIN32(12002));
  EXPECT_EQ(platform::clock::MonotonicMs() - start, kPassMs);
  EXPECT_EQ(ValueNames(kListKey), std::vector<std::u16string>{u"QVXLOG.000"});
  EXPECT_TRUE(fs::exists(Folder() / "QVXLOG.000"));
  // The reply refers to the clock and the start time by reference, so the server has to stop
  // before these locals are gone.
  StopServer();
}

// The limit is for the pass and not for a file. Answers arrive at 20, 40 and 60 s, so the third
// passes the 50 s limit although it took no longer than the others.
TEST_F(UploadTest, OneTimeOutCoversEveryFileOfThePass) {
  platform::FakeClock clock;
  // Each answer comes 20 s after its request: two fit in 50 s, the third does not.
  StartService("uploadResult = 0\n", [&clock](std::size_t sent) {
    // Advancing only before the first byte adds the 20 s once per answer, however many steps the
    // answer is sent in.
    if (sent == 0) clock.Advance(20'000);
    return true;
  });
  PointAtServer();
  for (int number = 0; number < 3; ++number) MakeLog(number, 1);
  SetPassTimeOut(std::chrono::seconds(50));
  EXPECT_EQ(base_.UploadSecurityLog(), HRESULT_FROM_WIN32(12002));
  // The two files accepted before the cut are already off the list and deleted, so a later pass
  // does not send them twice.
  EXPECT_EQ(ValueNames(kListKey), std::vector<std::u16string>{u"QVXLOG.002"});
  EXPECT_FALSE(fs::exists(Folder() / "QVXLOG.001"));
  EXPECT_TRUE(fs::exists(Folder() / "QVXLOG.002"));
  StopServer();

  // The next pass has its own time and sends what was left.
  StartService("uploadResult = 0\n");
  PointAtServer();
  EXPECT_EQ(base_.UploadSecurityLog(), com::S_OK);
  EXPECT_TRUE(ValueNames(kListKey).empty());
}

}  // namespace
}  // namespace torven
