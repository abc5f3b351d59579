// trvsignon's message commands over the installed message library, and its
// command line.
#include "signon/tools/trvsignon_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/machine_root.h"
#include "platform/tools/tool_messages.h"
#include "tests/signon/signon_fixture.h"

namespace torven::signon {
namespace {

namespace fs = std::filesystem;
namespace tools = platform::tools;

class TrvsignonTest : public fixture::SignOnTest {
 protected:
  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  // Runs the tool inside the test process on string streams, so its status and both outputs can be
  // compared directly. Standard input is empty.
  static Run Trvsignon(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTrvsignon(args, in, out, err);
    return {status, out.str(), err.str()};
  }
  // copy_file without an overwrite option throws when the target exists, so call this once per
  // test.
  static void Install() {
    fs::create_directories(platform::ModulesFolder());
    fs::copy_file(fs::path(TORVEN_MODULE_DIR) / "VaultrixMsg.dll", platform::ModulesFolder() / "VaultrixMsg.dll");
  }
};

TEST_F(TrvsignonTest, MessagePrintsTheInstalledLibrarysText) {
  // Has to run before Install, while the modules folder still lacks the library.
  EXPECT_EQ(Trvsignon({"message", "61446"}).status, tools::kExitFailed) << "not installed yet";
  Install();
  // The low 16 bits, 0xF006, are 61446, so the hexadecimal form reaches the same text.
  const Run own = Trvsignon({"message", "0x8007F006"});
  EXPECT_EQ(own.status, tools::kExitOk) << own.err;
  EXPECT_EQ(own.out, "認証に失敗しました。\n");
  EXPECT_EQ(Trvsignon({"message", "61500"}).status, tools::kExitFailed);
  // Bad arguments end with the usage status, unlike an id that merely has no text. 4294967296 is
  // 2^32, one more than a 32-bit id can hold.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"message"}, {"message", "0xZZ"}, {"message", "4294967296"}, {"frobnicate"}}) {
    EXPECT_EQ(Trvsignon(wrong).status, tools::kExitUsage) << wrong.back();
  }
}

// The first button is the leftmost one a person reads: Yes of Yes/No, Abort
// of Abort/Retry/Ignore, OK of the OK box.
TEST_F(TrvsignonTest, BoxSavesThePictureAndPressesTheFirstButton) {
  Install();
  struct Case {
    std::vector<std::string> args;
    std::string answer;
  };
  // Each case gets its own folder because the checks below expect every picture to be named
  // dialog-1.png.
  const fs::path pictures = root() / "pictures";
  const Case cases[] = {
      {{"box", "61446", "detail", "--snapshots", (pictures / "ok").string()}, "answered: 1\n"},
      {{"box", "65281", "--type", "0x24", "--snapshots", (pictures / "yes").string()}, "answered: 6\n"},
      {{"box", "61455", "--snapshots", (pictures / "abort").string(), "--type", "2"}, "answered: 3\n"},
  };
  for (const Case& c : cases) {
    const Run run = Trvsignon(c.args);
    EXPECT_EQ(run.status, tools::kExitOk) << run.err;
    EXPECT_NE(run.out.find("saved "), std::string::npos) << run.out;
    // The answer must be the last line of output, after the one naming the saved picture.
    EXPECT_TRUE(run.out.ends_with(c.answer)) << run.out;
  }
  for (const char* folder : {"ok", "yes", "abort"}) EXPECT_TRUE(fs::exists(pictures / folder / "dialog-1.png"));
  // Leaving out the folder is a usage error; an unusable type below is a well-formed command that
  // fails when run.
  EXPECT_EQ(Trvsignon({"box", "61446"}).status, tools::kExitUsage) << "no --snapshots";
  EXPECT_EQ(Trvsignon({"box", "61446", "--type", "9", "--snapshots", (pictures / "bad").string()}).status,
            tools::kExitFailed)
      << "a type no box has";
}

}  // namespace
}  // namespace torven::signon
