/*
 * Runs the trvlogon command line inside the test process, with standard input taken from a string
 * and both output streams captured. Exit code 2 stands for a usage error, 1 for a command that
 * failed and 0 for success, which includes a command that found nothing to do. Settings and log
 * files live under the fixture's own root, so a test first writes the values it needs, then runs
 * commands and compares their code and text.
 */
#include "logon/tools/trvlogon_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/logon/support/logon_fixture.h"

namespace torven::logon {
namespace {

class TrvlogonTest : public testing::LogonTest {
 protected:
  // Emptying the streams lets each check see the last run only. The clear is needed because a run
  // that read to the end of its input leaves the end-of-file state set, and giving the stream a
  // new string does not reset it.
  int Run(std::vector<std::string> args, const std::string& input = "") {
    in_.clear();
    in_.str(input);
    out_.str("");
    err_.str("");
    return RunTrvlogon(args, in_, out_, err_);
  }
  std::istringstream in_;
  std::ostringstream out_, err_;
};

// The rows cover missing, surplus and misplaced arguments, numbers that do not parse or are out of
// range, and options given to the wrong command. The last one passes the emergency key as an
// argument, which is refused because it is read from standard input only.
TEST_F(TrvlogonTest, MalformedCommandLinesAreUsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"fetch"}, {"write-security-log"}, {"write-security-log", "10x"},
                                             {"--module", "other", "settings"}, {"settings", "extra"},
                                             {"authenticate"}, {"authenticate", "3", "bob"}, {"authenticate", "0"},
                                             {"authenticate", "1", "sales", "extra"}, {"watch", "now"},
                                             {"authenticate", "--sensor", "4b37", "0", "bob"},
                                             {"authenticate", "0", "bob", "--unlock"},
                                             {"authenticate", "--firmware-keys"}, {"watch", "--look", "x"},
                                             {"watch", "2", "bob"}, {"watch", "0"},
                                             {"check-emergency-key", "secret"}}) {
    // The first row has no arguments at all, so its label must not read element 0.
    EXPECT_EQ(Run(args), 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(err_.str().find("usage: trvlogon"), std::string::npos);
  }
  EXPECT_EQ(Run({"--help"}), 0);
}

TEST_F(TrvlogonTest, WritesEntriesUnderTheChosenModulesFoldersAndShowsTheList) {
  SetText(testing::kGinaKey, u"QVX_SERVER", u"http://192.0.2.10/UtilityService.asmx");
  EXPECT_EQ(Run({"--module", "gina", "write-security-log", "105"}), 0);
  EXPECT_EQ(out_.str(), "write-security-log 105: done (0x00000000)\n");
  EXPECT_TRUE(std::filesystem::exists(root() / "ProgramData" / "NORTAVI SOFT" / "QVX" / "LogFiles" / "QVXLOG.000"));
  EXPECT_EQ(Run({"write-security-log", "103"}), 0);
  // Code 1 is S_FALSE, a COM success code, which is why the command still exits with 0.
  EXPECT_EQ(out_.str(), "write-security-log 103: nothing to do (0x00000001)\n");
  EXPECT_EQ(Run({"settings"}), 0);
  EXPECT_NE(out_.str().find("QVX_SERVER: http://192.0.2.10/UtilityService.asmx\n"), std::string::npos);
  // One missing value is shown with its reason and does not fail the command; that takes a failure
  // of all of them.
  EXPECT_NE(out_.str().find("LOGON_MODE_MASK: (the system cannot find the file specified (2))\n"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("SECURITY_LOG: QVXLOG.000\n"), std::string::npos);
  // The server set above is a remote address over plain http, which the upload refuses with 12006.
  // The command reports that as a failure, exit code 1.
  EXPECT_EQ(Run({"upload-security-log"}), 1);
  EXPECT_NE(err_.str().find("upload-security-log failed"), std::string::npos);
  EXPECT_NE(err_.str().find("(12006)"), std::string::npos);
}

// A machine root where nothing of the logon modules is set: every read
// fails, and so does the command, saying why.
TEST_F(TrvlogonTest, SettingsFailWhenNotOneOfThemCanBeRead) {
  EXPECT_EQ(Run({"settings"}), 1);
  EXPECT_NE(out_.str().find("QVX_SERVER: (the system cannot find the file specified (2))\n"), std::string::npos)
      << out_.str();
  EXPECT_NE(err_.str().find("none of the settings could be read"), std::string::npos) << err_.str();
}

TEST_F(TrvlogonTest, EmergencyKeyComesFromStandardInputAndIsCheckedBothWays) {
  SetText(testing::kSuiteRoot, u"GUID", u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  SetText(testing::kSuiteRoot, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c7");
  EXPECT_EQ(Run({"check-emergency-key"}, "emergency\n"), 0);
  EXPECT_EQ(out_.str(), "emergency key accepted\n");
  // A wrong key is a failed check and not a usage error, hence 1 and not 2; 86 is the Windows
  // error for a wrong password.
  EXPECT_EQ(Run({"check-emergency-key"}, "wrong\n"), 1);
  EXPECT_NE(err_.str().find("emergency key refused (86)"), std::string::npos);
}

TEST_F(TrvlogonTest, ARunWithoutTheSimulatedSensorsKeysFailsBeforeItStarts) {
  // The file does not exist, and the message gives its name and the 16 keys expected of it. Empty
  // standard output shows that watching had not begun.
  EXPECT_EQ(Run({"watch", "--firmware-keys", (root() / "none.hex").string(), "1"}), 1);
  EXPECT_NE(err_.str().find("none.hex does not hold 16 keys"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");
}

// No password provider is registered here, so creating it fails with 0x800401F3, the COM error for
// an invalid class string. The password has already been supplied on standard input by then, so
// both streams are searched for it.
TEST_F(TrvlogonTest, PasswordModeWithoutThePasswordProviderSaysWhyAndShowsNoSecret) {
  EXPECT_EQ(Run({"authenticate", "2", ".\\bob"}, "hunter2\n"), 1);
  EXPECT_NE(err_.str().find("0x800401F3"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("Invalid class string"), std::string::npos);
  EXPECT_EQ((out_.str() + err_.str()).find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace torven::logon
