// Every program of bin/, run as a user runs it: `--help` shows its usage and
// succeeds, an option it does not know is refused with its usage, a stray
// word is refused in words, and none of them sets up a machine root that is
// not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/machine_root_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* path;
};

constexpr Program kPrograms[] = {TORVEN_PROGRAMS};

struct Outcome {
  int exit_status = -1;  // -1: did not exit by itself
  std::string out;
  std::string err;
};

std::string Contents(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `path` with `args`, `input` on standard input and its outputs caught
// in files under `folder`. A program that waits is ended by its alarm
// instead of holding up the suite.
Outcome RunProgram(const char* path, const std::vector<std::string>& args, const fs::path& folder,
                   const std::string& input = {}) {
  const fs::path in = folder / "in";
  const fs::path out = folder / "out";
  const fs::path err = folder / "err";
  std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    alarm(60);
    execv(path, argv.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Contents(out), Contents(err)};
}

bool ShowsUsage(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("usage") != std::string::npos;
}

class ProgramUsageTest : public torven::testing::MachineRootTest {
 protected:
  // A machine root that does not exist: nothing a program does here may
  // create it.
  fs::path MissingRoot() const { return root() / "missing-root"; }
};

TEST_F(ProgramUsageTest, EveryProgramAnswersHelpAndRefusesBadInputInWordsWithoutSettingUpARoot) {
  torven::testing::ScopedEnvironment missing("TORVEN_ROOT", MissingRoot().string());
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Outcome help = RunProgram(program.path, {"--help"}, root());
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(ShowsUsage(help.out)) << help.out;
    EXPECT_FALSE(fs::exists(MissingRoot()));

    const Outcome bogus = RunProgram(program.path, {"--bogus"}, root());
    EXPECT_EQ(bogus.exit_status, 2);
    EXPECT_TRUE(ShowsUsage(bogus.err)) << bogus.err;
    EXPECT_EQ(bogus.out, "");
    EXPECT_FALSE(fs::exists(MissingRoot()));

    // A word where none belongs, or where another is wanted: a failure in
    // words on the error stream, nothing else.
    const Outcome stray = RunProgram(program.path, {"bogus-word"}, root());
    EXPECT_NE(stray.exit_status, 0);
    EXPECT_NE(stray.exit_status, -1);
    EXPECT_NE(stray.err, "");
    EXPECT_EQ(stray.out, "");
    EXPECT_FALSE(fs::exists(MissingRoot()));
    std::error_code ignored;
    fs::remove_all(MissingRoot(), ignored);
  }
}

const char* PathOf(std::string_view name) {
  for (const Program& program : kPrograms) {
    if (program.name == name) return program.path;
  }
  ADD_FAILURE() << "no program " << name;
  return "/nonexistent";
}

// What only uses the machine refuses a machine root that is not there, in
// words, and leaves it so.
TEST_F(ProgramUsageTest, ProgramsThatOnlyUseTheMachineRefuseAMissingRoot) {
  torven::testing::ScopedEnvironment missing("TORVEN_ROOT", MissingRoot().string());
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"trvpwcheck", {}},
      {"trvdb", {"list"}},
      {"modalhub_demo", {"resolve"}},
      {"useradmin_demo", {}},
      {"bioapi_demo", {"run", "/nonexistent/provider.dll"}},
      {"TRVSVC", {"-Embedding"}},
      {"TRVSVC", {"/UnregServer"}},
      {"trvevents", {}},
      {"trvaccounts", {"list"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome outcome = RunProgram(PathOf(c.program), c.args, root());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_NE(outcome.err.find("machine root " + MissingRoot().string() + " (TORVEN_ROOT) does not exist"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(MissingRoot()));
    std::error_code ignored;
    fs::remove_all(MissingRoot(), ignored);
  }
}

// A value that is not what its option takes is a usage error, not a crash.
TEST_F(ProgramUsageTest, AnOptionsBadValueIsAUsageError) {
  const Outcome outcome =
      RunProgram(PathOf("trvutilityservice"), {"--settings", "/nonexistent", "--plain", "--port", "x"}, root());
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_TRUE(ShowsUsage(outcome.err)) << outcome.err;
}

// A failure says what could not be done and why, in the system's words with
// the number after them.
TEST_F(ProgramUsageTest, FailuresSayWhatAndWhyInWords) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {"trvservice", {"start", "TRVSVC"},
       "trvservice: cannot start TRVSVC: the specified service does not exist as an installed service (1060)\n"},
      {"trvservice", {"status", "TRVSVC"},
       "trvservice: cannot show TRVSVC: the specified service does not exist as an installed service (1060)\n"},
      {"trvservice", {"stop", "TRVSVC"},
       "trvservice: cannot stop TRVSVC: the specified service does not exist as an installed service (1060)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome outcome = RunProgram(PathOf(c.program), c.args, root());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, c.said);
  }
}

// A script opens a logon in its session with the password on standard
// input, and ends it; a refused logon says why in words.
TEST_F(ProgramUsageTest, TrvsessionOpensAndEndsTheSessionsLogon) {
  torven::testing::ScopedEnvironment console("TORVEN_SESSION_ID", "1");
  ASSERT_EQ(RunProgram(PathOf("trvaccounts"), {"add", "alice"}, root(), "Secret-1\n").exit_status, 0);
  struct Step {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err;
  };
  const Step steps[] = {
      {{"logon", "alice"}, "wrong\n", 1, "",
       "trvsession: cannot log alice on to session 1: the user name or password is incorrect (1326)\n"},
      {{"lock"}, "", 1, "", "trvsession: cannot lock session 1: no logon is open there\n"},
      {{"logon", "alice"}, "Secret-1\n", 0, "session 1 logged on: alice\n", ""},
      {{"lock"}, "", 0, "session 1 locked: .\\alice\n", ""},
      {{"logoff"}, "", 0, "session 1 logged off\n", ""},
      {{"lock"}, "", 1, "", "trvsession: cannot lock session 1: no logon is open there\n"},
      {{"logon"}, "", 2, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args[0] + " " + step.input);
    const Outcome outcome = RunProgram(PathOf("trvsession"), step.args, root(), step.input);
    EXPECT_EQ(outcome.exit_status, step.status);
    EXPECT_EQ(outcome.out, step.out);
    if (!step.err.empty()) EXPECT_EQ(outcome.err, step.err);
  }
}

// Run by hand with no command, the password service says how it is used
// instead of waiting unseen; the service manager starts it the same way,
// but as the leader of a session of its own.
TEST_F(ProgramUsageTest, ThePasswordServiceRunByHandWithoutACommandShowsItsUsage) {
  torven::testing::ScopedEnvironment missing("TORVEN_ROOT", MissingRoot().string());
  const Outcome bare = RunProgram(PathOf("TRVSVC"), {}, root());
  EXPECT_EQ(bare.exit_status, 2);
  EXPECT_TRUE(ShowsUsage(bare.err)) << bare.err;
  EXPECT_FALSE(fs::exists(MissingRoot()));
}

}  // namespace
