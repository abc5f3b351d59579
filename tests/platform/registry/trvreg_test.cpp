// trvreg: import and export through the registry, the commands, and the
// built program itself.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "platform/tools/tool_messages.h"
#include "platform/tools/trvreg_cli.h"
#include "tests/platform/registry/registry_fixture.h"

namespace torven::platform::tools {
namespace {

using registry::Access;
using registry::Hive;
using registry::Key;
using registry::testing::Bytes;
using registry::testing::Read;
using registry::testing::RegistryTest;
using registry::testing::StoredValue;

// In this raw string each backslash stands for itself, so key paths have single ones, while quoted
// data doubles them as the file format asks. The sections cover a plain key, one with the flag and
// one in the user hive. "Big" is 4294967296, one more than a dword can hold.
constexpr std::string_view kProvisioning = R"(Torven Registry 1

[HKEY_LOCAL_MACHINE\Software\NORTAVI SOFT\TORVEN]
@="Torven"
"InstallDir"="C:\\Program Files\\Torven"
"Count"=dword:0000000a
"Big"=qword:0000000100000000
"Key"=hex:de,ad,be,ef
"Path"=hex(2):25,00,52,00,25,00,00,00
"Names"=hex(7):61,00,00,00,62,00,00,00,00,00

[HKLM\Software\NORTAVI SOFT\TORVEN\Shared] ; everyone-may-set
"Note"="shared"

[HKCU\Software\Torven]
"User"=dword:00000001
)";

// Import and Export go through the library, and Run goes through the command line's entry point
// within this process. All three work on the fixture's own machine root, so tests can prepare with
// one and check with another.
class TrvregTest : public RegistryTest {
 protected:
  // Parses and imports `text`; fails the test on any error.
  void Import(std::string_view text) {
    RegFileError error;
    Result<RegFile> file = ParseRegFile(text, &error);
    // An ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
    // Import in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(file.ok()) << error.line << ": " << error.message;
    ASSERT_TRUE(ImportRegFile(*file, &error).ok()) << error.line << ": " << error.message;
  }

  std::string Export(std::string_view key) {
    RegFileError error;
    // The parsed path is used without a check, so callers must pass a key that begins with a known
    // hive.
    Result<RegFile> file = ExportKey(*ParseKeyPath(key), &error);
    // This is an EXPECT because ASSERT can be used only in functions that return void; the next
    // line does the early return by hand.
    EXPECT_TRUE(file.ok()) << error.message;
    if (!file.ok()) return {};
    return FormatRegFile(*file);
  }

  // Runs a command in this process: exit status, standard output and error.
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome Run(std::vector<std::string> args) {
    // Output and error text are caught in memory, so tests can compare them, and separately, so
    // they can tell which stream a message went to.
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTrvreg(args, out, err);
    return {status, out.str(), err.str()};
  }
};

TEST_F(TrvregTest, ImportedValuesReadBackThroughTheApi) {
  ASSERT_NO_FATAL_FAILURE(Import(kProvisioning));
  // The path is all lower case, unlike in the file, so this also relies on lookup ignoring case.
  auto key = Key::Open(Hive::kLocalMachine, "software\\nortavi soft\\torven", Access::kRead);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key->GetString(""), "Torven");
  EXPECT_EQ(*key->GetString("InstallDir"), "C:\\Program Files\\Torven");
  std::uint32_t count = 0;
  ASSERT_TRUE(key->GetDword("Count", &count).ok());
  EXPECT_EQ(count, 10u);
  // 0x0000000100000000 stored low byte first puts the 1 in the fifth byte.
  EXPECT_EQ(Read(*key, "Big"), (StoredValue{registry::kRegQword, {0, 0, 0, 0, 1, 0, 0, 0}}));
  EXPECT_EQ(Read(*key, "Key"), (StoredValue{registry::kRegBinary, {0xde, 0xad, 0xbe, 0xef}}));
  // The bytes 25 00 52 00 25 00 00 00 spell "%R%" and a terminator. The terminator is dropped, and
  // the text comes back without its variable being expanded.
  EXPECT_EQ(*key->GetString("Path"), "%R%");
  // The file gives ten bytes of UTF-16, but a query by a plain char name returns string types as
  // UTF-8, hence five bytes. A query by a char16_t name returns the stored form.
  EXPECT_EQ(Read(*key, "Names"), (StoredValue{registry::kRegMultiSz, {'a', 0, 'b', 0, 0}}));
  EXPECT_TRUE(*Key::Open(*key, "Shared", Access::kRead)->UsersMaySetValues());
  EXPECT_TRUE(Key::Open(Hive::kCurrentUser, "Software\\Torven", Access::kRead).ok());
}

TEST_F(TrvregTest, ExportThenImportIntoAnEmptyMachineGivesTheSameTree) {
  ASSERT_NO_FATAL_FAILURE(Import(kProvisioning));
  // Values that only the hex forms carry.
  auto odd = Key::Create(Hive::kLocalMachine, "Software\\NORTAVI SOFT\\TORVEN\\Odd", Access::kAll);
  ASSERT_TRUE(odd.ok());
  // This text has a line break and no terminator, and the next value has a type without a name of
  // its own.
  ASSERT_TRUE(odd->SetValue(u"text", registry::kRegSz, registry::ToStringData(u"a\nb")).ok());
  ASSERT_TRUE(odd->SetValue(u"custom", 0x4242, Bytes{1, 2}).ok());

  const std::string exported = Export("HKLM\\Software");
  ASSERT_FALSE(exported.empty());
  // The tree is removed first, so whatever the second export contains must have come from the file
  // and not from leftovers.
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "", Access::kAll)->DeleteTree("Software").ok());
  ASSERT_NO_FATAL_FAILURE(Import(exported));
  // Comparing the two texts covers names, types, data, flags and order at once.
  EXPECT_EQ(Export("HKLM\\Software"), exported);
  EXPECT_NE(exported.find("[HKEY_LOCAL_MACHINE\\Software\\NORTAVI SOFT\\TORVEN\\Shared] ; everyone-may-set"),
            std::string::npos)
      << exported;
}

TEST_F(TrvregTest, DeletionsInAFileRemoveValuesAndTrees) {
  ASSERT_NO_FATAL_FAILURE(Import(kProvisioning));
  // One value and one key named here do not exist. Removing what is already absent is no error, so
  // the same file can be applied twice.
  ASSERT_NO_FATAL_FAILURE(Import(
      "Torven Registry 1\n"
      "[HKLM\\Software\\NORTAVI SOFT\\TORVEN]\n\"Count\"=-\n\"NeverThere\"=-\n"
      "[-HKLM\\Software\\NORTAVI SOFT\\TORVEN\\Shared]\n"
      "[-HKLM\\Software\\NeverThere]\n"));
  auto key = Key::Open(Hive::kLocalMachine, "Software\\NORTAVI SOFT\\TORVEN", Access::kRead);
  ASSERT_TRUE(key.ok());
  std::uint32_t count = 0;
  EXPECT_EQ(key->GetDword("Count", &count).error(), kErrorFileNotFound);
  EXPECT_EQ(Key::Open(*key, "Shared", Access::kRead).error(), kErrorFileNotFound);
}

TEST_F(TrvregTest, ImportStopsAtTheFirstRejectedLine) {
  // "privileged" says whether the process may write the machine hive during the case, and "line"
  // is where the import must report the fault.
  struct Case {
    const char* label;
    std::string text;
    bool privileged;
    std::size_t line;
    Win32Error expected;
  };
  const Case cases[] = {
      {"empty key name", "Torven Registry 1\n[HKLM\\A\\\\B]\n", true, 2, kErrorInvalidParameter},
      {"NUL in a value name", std::string("Torven Registry 1\n[HKLM\\A]\n\"x") + '\0' + "y\"=dword:1\n", true, 3,
       kErrorInvalidParameter},
      {"machine key without the right", "Torven Registry 1\n[HKCU\\Fine]\n[HKLM\\Denied]\n", false, 3,
       kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // This overrides the right given by the fixture's constructor. The fixture's destructor clears
    // the override, so the last case does not affect later tests.
    registry::SetMachineWriteAllowedForTesting(c.privileged);
    RegFileError error;
    Result<RegFile> file = ParseRegFile(c.text, &error);
    ASSERT_TRUE(file.ok()) << error.message;
    EXPECT_EQ(ImportRegFile(*file, &error).error(), c.expected);
    EXPECT_EQ(error.line, c.line) << error.message;
    // The user key comes before the refused machine key in the file, so finding it would mean the
    // import had kept its first half.
    EXPECT_EQ(Key::Open(Hive::kCurrentUser, "Fine", Access::kRead).error(), kErrorFileNotFound)
        << "a failed import applied a section";
  }
}

// A file applies whole or not at all: a fault found only when a late section
// is applied undoes the earlier ones, and the message quotes only the start
// of an overlong name.
TEST_F(TrvregTest, AFailedImportLeavesTheRegistryAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Import("Torven Registry 1\n[HKLM\\Software\\Kept]\n\"Old\"=dword:00000001\n"));
  const std::string long_key(300, 'k');
  const std::string long_value(registry::kMaxValueNameLength + 1, 'v');
  const std::string start =
      "Torven Registry 1\n[-HKLM\\Software\\Kept]\n[HKLM\\Software\\New]\n\"Fresh\"=dword:00000002\n";
  struct Case {
    std::string text;
    std::string where;
    std::string quoted;
  };
  // The first case fails on a key in the machine hive. The second fails in the user hive after
  // changes to the machine hive, so undoing it has to reach across both.
  const Case cases[] = {
      {start + "[HKLM\\Software\\" + long_key + "]\n", ":5: ", "\"HKEY_LOCAL_MACHINE\\Software\\kkkk"},
      {start + "[HKCU\\Software\\New]\n\"" + long_value + "\"=dword:00000003\n", ":6: ", "\"vvvv"},
  };
  const std::filesystem::path file = root() / "late-fault.reg";
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of the statement, so the command reads the
    // complete text. Both cases reuse the file, hence the truncation.
    std::ofstream(file, std::ios::trunc) << c.text;
    const Outcome outcome = Run({"import", file.string()});
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_NE(outcome.err.find(file.string() + c.where + "cannot"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.quoted), std::string::npos) << outcome.err;
    // The dots before the closing quote show that the name was cut, and the bracket opens the
    // reason.
    EXPECT_NE(outcome.err.find("...\" ("), std::string::npos) << outcome.err;
    // The key name alone is 300 characters long, so a message that quoted it whole could not pass.
    EXPECT_LT(outcome.err.size(), 300u) << outcome.err;
    EXPECT_NE(outcome.err.find("nothing of the file was applied"), std::string::npos) << outcome.err;

    auto kept = Key::Open(Hive::kLocalMachine, "Software\\Kept", Access::kRead);
    ASSERT_TRUE(kept.ok()) << "the deleted tree came back only in part";
    std::uint32_t old = 0;
    EXPECT_TRUE(kept->GetDword("Old", &old).ok());
    EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Software\\New", Access::kRead).error(), kErrorFileNotFound);
  }
}

// Names that the text form must escape go out through export and come back
// through import unchanged.
TEST_F(TrvregTest, ExportWritesEveryNameSetAccepts) {
  const std::string names[] = {"two\nlines", "carriage\r", "close]", "quote\"", "back\\slash", "a=b", "Grüße"};
  for (const std::string& name : names) {
    // Each name serves as the data too, so escaping is tried on both sides of the equals sign.
    ASSERT_EQ(Run({"set", "HKLM\\Software\\Odd", name, "REG_SZ", name}).status, kExitOk) << name;
    // In a key path a backslash separates levels, so that name can be tried only as a value.
    if (name.find('\\') == std::string::npos) {
      ASSERT_EQ(Run({"add", "HKLM\\Software\\Odd\\" + name}).status, kExitOk) << name;
    }
  }
  const std::string exported = Export("HKLM\\Software\\Odd");
  // Without a value name, delete takes the key and its subkeys, leaving the import to rebuild
  // everything from the text.
  ASSERT_EQ(Run({"delete", "HKLM\\Software\\Odd"}).status, kExitOk);
  ASSERT_NO_FATAL_FAILURE(Import(exported));
  EXPECT_EQ(Export("HKLM\\Software\\Odd"), exported);
  auto key = Key::Open(Hive::kLocalMachine, "Software\\Odd", Access::kRead);
  ASSERT_TRUE(key.ok());
  for (const std::string& name : names) EXPECT_EQ(*key->GetString(name), name);
  EXPECT_TRUE(Key::Open(*key, "two\nlines", Access::kRead).ok());
}

TEST_F(TrvregTest, CommandsEditAndShowKeys) {
  // These lines use different spellings that set accepts: a hex or decimal number, the type with
  // or without REG_, and an empty name for the default value. In "a\\0b" the program receives a
  // backslash and a zero, which separate two strings. The qword is the largest that 64 bits can
  // hold.
  EXPECT_EQ(Run({"set", "HKLM\\Software\\T", "Count", "REG_DWORD", "0x10"}).status, kExitOk);
  EXPECT_EQ(Run({"set", "HKLM\\Software\\T", "", "sz", "Grüße"}).status, kExitOk);
  EXPECT_EQ(Run({"set", "HKLM\\Software\\T", "List", "REG_MULTI_SZ", "a\\0b"}).status, kExitOk);
  EXPECT_EQ(Run({"set", "HKLM\\Software\\T", "Big", "qword", "18446744073709551615"}).status, kExitOk);
  EXPECT_EQ(Run({"set", "HKLM\\Software\\T", "Raw", "REG_BINARY", "01,ff"}).status, kExitOk);
  EXPECT_EQ(Run({"add", "HKLM\\Software\\T\\Sub"}).status, kExitOk);
  EXPECT_EQ(Run({"allow-user-values", "HKLM\\Software\\T", "on"}).status, kExitOk);

  const Outcome shown = Run({"show", "HKLM\\Software\\T"});
  EXPECT_EQ(shown.status, kExitOk) << shown.err;
  // Values are listed in the order they were set, not by name, and the default value gets a label
  // because its name is empty. Numbers appear in hex and decimal. The subkey has neither values
  // nor the flag, so only its path is shown.
  EXPECT_EQ(shown.out,
            "HKEY_LOCAL_MACHINE\\Software\\T  (every user may set values)\n"
            "    Count    REG_DWORD    0x10 (16)\n"
            "    (Default)    REG_SZ    Grüße\n"
            "    List    REG_MULTI_SZ    a\\0b\n"
            "    Big    REG_QWORD    0xffffffffffffffff (18446744073709551615)\n"
            "    Raw    REG_BINARY    01,ff\n"
            "HKEY_LOCAL_MACHINE\\Software\\T\\Sub\n");

  auto key = Key::Open(Hive::kLocalMachine, "Software\\T", Access::kRead);
  ASSERT_TRUE(key.ok());
  // Queried by a char16_t name, the list comes back as stored: "a" and "b", each with a
  // terminator, and one more to end the list, five units or ten bytes.
  EXPECT_EQ(Read(*key, u"List"), (StoredValue{registry::kRegMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}));

  // With a value name, delete removes that value and leaves the key, so the handle opened above
  // stays usable.
  EXPECT_EQ(Run({"delete", "HKLM\\Software\\T", "Count"}).status, kExitOk);
  std::uint32_t count = 0;
  EXPECT_EQ(key->GetDword("Count", &count).error(), kErrorFileNotFound);
  EXPECT_EQ(Run({"allow-user-values", "HKLM\\Software\\T", "off"}).status, kExitOk);
  // The handle was opened while the flag was on and must see the change without being reopened.
  EXPECT_FALSE(*key->UsersMaySetValues());
  EXPECT_EQ(Run({"delete", "HKLM\\Software\\T"}).status, kExitOk);
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Software\\T", Access::kRead).error(), kErrorFileNotFound);
}

TEST_F(TrvregTest, CommandErrorsExplainThemselves) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string_view message;
  };
  // Faults in the command line itself end with kExitUsage, and those met while carrying it out
  // with kExitFailed. 4294967296 is one more than a dword holds. "12abc" must not be read as 12,
  // and "1,2" lacks the second digit of each byte.
  const Case cases[] = {
      {{}, kExitUsage, "no command given\nUsage: trvreg COMMAND ARGUMENTS, a COMMAND of: import export"},
      {{"frobnicate"}, kExitUsage,
       "unknown command 'frobnicate'\nUsage: trvreg COMMAND ARGUMENTS, a COMMAND of: import"},
      {{"show"}, kExitUsage, "wrong number of arguments for show\nUsage: trvreg show KEY "},
      {{"show", "HKCR\\x"}, kExitUsage, "KEY 'HKCR\\x' must start with"},
      {{"set", "HKLM\\x", "v", "REG_WHAT", "1"}, kExitUsage, "unknown TYPE 'REG_WHAT'\nUsage: trvreg set KEY"},
      {{"set", "HKLM\\x", "v", "REG_DWORD", "4294967296"}, kExitUsage, "does not fit REG_DWORD"},
      {{"set", "HKLM\\x", "v", "REG_DWORD", "12abc"}, kExitUsage, "DATA '12abc' does not fit"},
      {{"set", "HKLM\\x", "v", "REG_BINARY", "1,2"}, kExitUsage, "does not fit"},
      {{"allow-user-values", "HKLM\\x", "maybe"}, kExitUsage, "on or off, not 'maybe'"},
      {{"show", "HKLM\\Missing"}, kExitFailed, "the system cannot find the file specified (2)"},
      {{"delete", "HKLM\\Missing"}, kExitFailed, "the system cannot find the file specified (2)"},
      {{"import", "/nonexistent/file.reg"}, kExitFailed, "cannot read"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // The heading belongs to the full help text, so a usage error should name the fault and the
    // usage of one command without it.
    EXPECT_EQ(outcome.err.find("Registry files:"), std::string::npos) << "a usage error shows the whole help";
  }
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  // Help that was asked for is a success and goes to standard output, unlike the usage errors
  // above.
  EXPECT_NE(help.out.find("; everyone-may-set"), std::string::npos);

  registry::SetMachineWriteAllowedForTesting(false);
  const Outcome denied = Run({"set", "HKLM\\Software\\T", "v", "REG_DWORD", "1"});
  EXPECT_EQ(denied.status, kExitFailed);
  EXPECT_NE(denied.err.find("needs root: writing machine settings"), std::string::npos) << denied.err;
  // A write denied in the user's own hive is not a matter of root.
  EXPECT_EQ(DescribeWriteError(kErrorAccessDenied, registry::Hive::kCurrentUser), "access is denied (5)");
}

// A machine root that is not a folder stops every command; a missing one
// stops what only reads, and is created, with a word, by what sets up.
TEST_F(TrvregTest, TheMachineRootIsCheckedFirst) {
  const std::filesystem::path file = root() / "plain-file";
  std::ofstream(file) << "not a folder";
  {
    torven::testing::ScopedEnvironment env("TORVEN_ROOT", file.string());
    // The user hive is chosen on purpose: the check of the root applies even to a command that
    // needs no machine right.
    const Outcome outcome = Run({"set", "HKCU\\Software\\T", "v", "REG_DWORD", "1"});
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_NE(outcome.err.find("machine root " + file.string() + " (TORVEN_ROOT) is not a folder"), std::string::npos)
        << outcome.err;
  }
  const std::filesystem::path missing = root() / "missing";
  torven::testing::ScopedEnvironment env("TORVEN_ROOT", missing.string());
  const Outcome shown = Run({"show", "HKCU\\Software"});
  EXPECT_EQ(shown.status, kExitFailed);
  EXPECT_NE(shown.err.find("machine root " + missing.string() + " (TORVEN_ROOT) does not exist"), std::string::npos)
      << shown.err;
  // A command that only reads must not leave a folder behind for a mistyped root.
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The root is the same missing folder as for show, so the difference lies in the command alone.
  // The notice goes to the error stream, though the command succeeds.
  const Outcome set = Run({"set", "HKCU\\Software\\T", "v", "REG_DWORD", "1"});
  EXPECT_EQ(set.status, kExitOk) << set.err;
  EXPECT_NE(set.err.find("created the machine root " + missing.string()), std::string::npos) << set.err;
}

TEST_F(TrvregTest, ImportReportsTheFileAndLineOfAFault) {
  const std::filesystem::path file = root() / "bad.reg";
  std::ofstream(file) << "Torven Registry 1\n[HKLM\\Fine]\n\"v\"=dword:xyz\n";
  const Outcome outcome = Run({"import", file.string()});
  EXPECT_EQ(outcome.status, kExitFailed);
  EXPECT_NE(outcome.err.find(file.string() + ":3: "), std::string::npos) << outcome.err;
}

// The built program, as scripts run it: export to a file, import it into
// another machine root.
TEST_F(TrvregTest, TheProgramRoundTripsAKeyBetweenMachineRoots) {
  ASSERT_NO_FATAL_FAILURE(Import(kProvisioning));
  const std::filesystem::path file = root() / "export.reg";
  const std::string program = TRVREG_PATH;
  // The command goes through a shell, so single quotes keep the backslashes and the space in the
  // key path intact.
  ASSERT_EQ(std::system((program + " export 'HKLM\\Software\\NORTAVI SOFT' '" + file.string() + "'").c_str()), 0);

  // From here on, registry calls in this process and the program started below both use a second,
  // empty root. The exported file still lies in the first one and is reached by its full path.
  torven::testing::ScopedMachineRoot other;
  ASSERT_EQ(std::system((program + " import '" + file.string() + "'").c_str()), 0);
  auto key = Key::Open(Hive::kLocalMachine, "Software\\NORTAVI SOFT\\TORVEN", Access::kRead);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key->GetString("InstallDir"), "C:\\Program Files\\Torven");

  const std::string failing = program + " show 'HKLM\\Nowhere' 2>/dev/null";
  // std::system returns a wait status rather than an exit code, so it has to be decoded before it
  // can be compared with kExitFailed.
  const int status = std::system(failing.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitFailed);
}

// Many trvreg processes import at once into the same keys: every import
// succeeds and nothing any of them wrote is lost.
TEST_F(TrvregTest, ConcurrentImportsAllApplyWhole) {
  constexpr int kProcesses = 16;
  constexpr int kSections = 10;
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    const std::filesystem::path file = root() / ("import-" + std::to_string(process) + ".reg");
    std::ofstream text(file);
    text << "Torven Registry 1\n";
    for (int section = 0; section < kSections; ++section) {
      // Each round adds a key of the process's own and one value in the key that all processes
      // share. The stream goes back to decimal before the process number is printed again,
      // otherwise process 10 would be written as "Pa".
      text << "[HKCU\\Software\\Crowd\\P" << process << "\\S" << section << "]\n\"v\"=dword:"
           << std::hex << section << std::dec << "\n[HKCU\\Software\\Crowd\\Shared]\n\"P" << process << "S"
           << section << "\"=dword:1\n";
    }
    // The file must be complete on disk before the fork, because the child's program reads it at
    // once.
    text.close();
    const pid_t pid = fork();
    if (pid == 0) {
      // The program replaces the forked copy of the test, so no registry connection of the parent
      // is used in the child.
      execl(TRVREG_PATH, TRVREG_PATH, "import", file.c_str(), static_cast<char*>(nullptr));
      // This is reached only when execl fails. 127 is the shell's status for a command that cannot
      // be run, and it makes the check of the exit status below fail.
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  // Waiting starts only after the last fork, so the imports overlap instead of running one after
  // another.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << "status " << status;
  }
  auto shared = Key::Open(Hive::kCurrentUser, "Software\\Crowd\\Shared", Access::kRead);
  ASSERT_TRUE(shared.ok());
  // Sixteen processes with ten sections each make 160 values in the shared key, such as "P3S7".
  // One import overwriting another's work would show here as a missing name.
  for (int process = 0; process < kProcesses; ++process) {
    for (int section = 0; section < kSections; ++section) {
      std::uint32_t value = 0;
      const std::string name = "P" + std::to_string(process) + "S" + std::to_string(section);
      EXPECT_TRUE(shared->GetDword(name, &value).ok()) << name;
      auto own = Key::Open(Hive::kCurrentUser,
                           "Software\\Crowd\\P" + std::to_string(process) + "\\S" + std::to_string(section),
                           Access::kRead);
      ASSERT_TRUE(own.ok()) << name;
      // The value equals its section number, so this also catches data that ended up under the
      // wrong key.
      EXPECT_TRUE(own->GetDword("v", &value).ok() && value == static_cast<std::uint32_t>(section)) << name;
    }
  }
}

}  // namespace
}  // namespace torven::platform::tools
