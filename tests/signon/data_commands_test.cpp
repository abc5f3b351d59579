/*
 * Runs the data command's add, list and remove operations with text streams in place of the
 * terminal. Each run builds its settings and streams anew, so one run sees another's work only
 * through the data files in the test's root. The tests compare whole listings, which must show
 * value lengths and not the values, and use separate exit codes for bad command lines and for
 * refused work.
 */
#include "signon/tools/data_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_root_fixture.h"

namespace torven::signon {
namespace {

constexpr char16_t kCommandsBuiltin[] = u"{7C1D3E90-A6B2-4F58-9D04-E2B7C61F83A5}";

class DataCommandsTest : public testing::MachineRootTest {
 protected:
  struct Outcome {
    int status;
    std::string out, err;
  };

  // Runs one command with a limit of 2 registrations. `input` takes the place of the value lines
  // on standard input, one control to a line with tabs between id, kind, label and value.
  Outcome Run(std::vector<std::string> operands, const std::string& input = {}) const {
    DataCommandSettings settings{ProgramDataFileSettings(), 2};
    settings.files.key_texts = {kCommandsBuiltin, u"{guid}"};
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunData(settings, operands, in, out, err);
    return {status, out.str(), err.str()};
  }
};

TEST_F(DataCommandsTest, AddListAndRemoveKeepValuesOutOfTheListing) {
  EXPECT_EQ(Run({"add", "program", "*\\app.exe", "App"},
                "10,10:1001\tInput UserID\tUser\talice\n"
                "10,40:1002\tInput Password\tPassword\tsecret pass\n"
                "enter\tInput Key\t\tEnter\n")
                .status,
            0);
  EXPECT_EQ(Run({"add", "web", "*https://bank.example/"}, "user\tInput UserID\tUser\tbob\n").out,
            "added 2\t*https://bank.example/\n");

  // Changing a registration keeps its other values.
  const Outcome changed = Run({"add", "program", "*\\APP.EXE"}, "10,40:1002\tInput Password\tPassword\tnew\n");
  // The path is matched without regard to case, so this changes the first registration and takes
  // over the new spelling. The name App and the other values stay.
  EXPECT_EQ(changed.out, "changed 1\t*\\APP.EXE\n");

  const Outcome listed = Run({"list"});
  EXPECT_EQ(listed.status, 0);
  // The newer registration comes first. The password went from 11 characters to the 3 of "new",
  // and the key entry has got a number, enter*1.
  EXPECT_EQ(listed.out,
            "registrant \\: 2 registration(s)\n"
            "2\tweb\t\t*https://bank.example/\n"
            "\tuser\tInput UserID\tUser\t3 characters\n"
            "1\tprogram\tApp\t*\\APP.EXE\n"
            "\t10,10:1001\tInput UserID\tUser\t5 characters\n"
            "\t10,40:1002\tInput Password\tPassword\t3 characters\n"
            "\tenter*1\tInput Key\t\t5 characters\n");
  EXPECT_EQ(listed.out.find("alice"), std::string::npos);

  // The limit holds for new registrations only.
  const Outcome refused = Run({"add", "program", "third.exe"});
  // Two registrations are stored, the same number as when the change above was accepted.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("2 registrations"), std::string::npos);

  EXPECT_EQ(Run({"remove", "*\\app.exe"}).status, 0);
  // The second removal finds nothing and reports that as a failure.
  EXPECT_EQ(Run({"remove", "*\\app.exe"}).status, 1);
  EXPECT_EQ(Run({"list"}).out.find("App"), std::string::npos);
}

TEST_F(DataCommandsTest, BadCommandLinesAndValueLinesChangeNothing) {
  for (const std::vector<std::string>& operands :
       {std::vector<std::string>{}, {"list", "x"}, {"add", "program"}, {"add", "mail", "x"}, {"remove"}, {"drop"}}) {
    // Status 2 is for a wrong command line, while value lines that cannot be used give status 1
    // below.
    EXPECT_EQ(Run(operands).status, 2);
  }
  // The lines have, in turn, too few fields, an unknown kind and a value of 300 characters.
  for (const std::string& input : {std::string("key only\n"), std::string("k\tInput Nothing\tl\tv\n"),
                                   std::string("k\tInput Text\tl\t") + std::string(300, 'x') + "\n"}) {
    EXPECT_EQ(Run({"add", "program", "a.exe"}, input).status, 1);
  }
  // The root starts without this file, so its absence shows that none of the runs above got as far
  // as saving.
  EXPECT_FALSE(std::filesystem::exists(ProgramDataFileSettings().registrations_path(kDataFileSelector)));
}

}  // namespace
}  // namespace torven::signon
