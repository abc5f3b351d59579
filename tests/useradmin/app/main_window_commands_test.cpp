// The main window's commands that act by themselves, sent as a menu or the
// toolbar sends them (kWmCommand) to a window over a real user database:
// deletion and its guard for the last administrator, LOGON_MODE, the beep
// switch, practice authentication on the fake clock, and the About box with
// the provider module's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "logon/common/text/format_pattern.h"
#include "platform/clock.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/resource_file.h"
#include "platform/ui/ui_driver.h"
#include "platform/version/version_block.h"
#include "tests/useradmin/app/main_window_fixture.h"
#include "useradmin/TrvUserAdmin/command_ids.h"
#include "useradmin/TrvUserAdmin/program_resources.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;
using fixture::kFilterKey;
using fixture::kSuiteRoot;
using fixture::OpenWindow;
using torven::testing::DeviceAdapterDouble;

class MainWindowCommandsTest : public fixture::MainWindowTest {
 protected:
  static void Command(const OpenWindow& open, std::uint32_t id) {
    ASSERT_TRUE(ui::PostMessage(open.window, ui::kWmCommand, ui::MakeCommandWParam(id, 0), 0).ok());
  }
  // True when the window's thread has handled everything and shows no box.
  static bool ShowsNothingMore(OpenWindow& open) {
    return open.thread.Settle() && open.thread.WaitForWindow() == open.window;
  }
  static void Close(OpenWindow& open) {
    ASSERT_TRUE(ui::PressKeysIn(open.list, 0, ui::kVkEscape).ok());
    ExitAnswering(open, false);
  }
  static std::optional<std::uint32_t> RootDword(std::u16string_view name) {
    const auto stored = Read(kSuiteRoot, name);
    if (!stored || stored->type != platform::registry::kRegDword || stored->data.size() != 4) return std::nullopt;
    return stored->data[0] | stored->data[1] << 8 | stored->data[2] << 16 | stored->data[3] << 24;
  }
  // How a deletion's entry names a row: logon to (as shown), user name,
  // registrant name, then an empty line.
  std::u16string DeletedLine(std::u16string_view shown_domain, std::u16string_view account,
                             std::u16string_view person) const {
    const logon::PatternArgument line[] = {shown_domain, account, person};
    return logon::FormatPattern(Str(kIdsAccountLine), line) + u"\n\n";
  }
};

// Deleting must leave an administrator: with one record in the file
// whatever is selected, or when the selection holds the last
// administrator. Nothing is asked and nothing deleted.
TEST_F(MainWindowCommandsTest, DeletionThatWouldLeaveNoAdministratorIsRefused) {
  struct Case {
    const char* name;
    std::vector<Person> people;
    std::vector<int> selected;
  };
  const Case cases[] = {
      {"the only record, a general user's", {{u"Carol", u"carol"}}, {0}},
      {"both of two administrators",
       {{u"Alice", u"alice", u"\\localhost\\", 0}, {u"Carol", u"carol"}, {u"Bob", u"bob", u"\\localhost\\", 0}},
       {0, 1, 2}},
      {"the one administrator among others", {{u"Carol", u"carol"}, {u"Alice", u"alice", u"\\localhost\\", 0}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDatabase();
    for (const Person& person : c.people) Store(person);
    const std::vector<std::uint16_t> before = StoredIds();
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    open.Find();
    ASSERT_TRUE(ui::SelectRows(open.list, c.selected).ok());
    Command(open, kCmdDeleteFinger);
    EXPECT_EQ(fixture::CloseBox(kIdsLastAdministrator), Str(kIdsLastAdministrator) + u"\n");
    EXPECT_TRUE(ShowsNothingMore(open)) << "no question 61963";
    EXPECT_EQ(StoredIds(), before);
    EXPECT_EQ(ui::ListViewOf(open.list)->item_count, static_cast<int>(before.size()));
    EXPECT_FALSE(RootDword(u"LOGON_MODE"));
    Close(open);
  }
}

// No keeps everything. Yes deletes the selected rows' records; the other
// rows keep their order, nothing stays selected, LOGON_MODE follows the
// 1:1 marks left (3 while one shows "○", then 2), and an information
// entry names each deleted row. Menu, context menu and toolbar delete
// alike.
TEST_F(MainWindowCommandsTest, DeletionRemovesTheSelectedRowsAndRewritesTheLogonMode) {
  state_.log_man_setting = kLogFingerDeletion;
  Store({u"Alice", u"alice", u"\\localhost\\", 0, 0});
  Store({u"Bob", u"bob", u"corp.example.com", 1, 1});
  Store({u"Carol", u"carol", u"\\localhost\\", 1, 1});
  Store({u"Dave", u"dave", u"\\localhost\\", 0, 0});
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_TRUE(ui::SelectRows(open.list, {1, 3}).ok());
  Command(open, kCmdDeleteFingerContext);
  Answer(kIdsConfirmDelete, ui::kIdNo);
  ASSERT_TRUE(open.thread.Settle());
  EXPECT_EQ(StoredIds(), (std::vector<std::uint16_t>{0, 1, 2, 3}));
  EXPECT_FALSE(RootDword(u"LOGON_MODE"));

  const std::size_t entries_before = fixture::Entries().size();
  Command(open, kCmdDeleteFinger);
  Answer(kIdsConfirmDelete, ui::kIdYes);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(StoredIds(), (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(Column(open.list, 0), (std::vector<std::u16string>{u"Alice", u"Carol"}));
  EXPECT_EQ(Column(open.list, 8), (std::vector<std::u16string>{u"0", u"2"}));
  EXPECT_TRUE(ui::ListViewOf(open.list)->selected.empty());
  EXPECT_EQ(RootDword(u"LOGON_MODE"), 3u);
  auto entries = fixture::Entries();
  ASSERT_EQ(entries.size(), entries_before + 1);
  EXPECT_EQ(entries.back().type, platform::EventType::kInformation);
  EXPECT_EQ(entries.back().text, Str(kIdsFingerDeletion) + u"\n\n" + DeletedLine(u"corp.example.com", u"bob", u"Bob") +
                                     DeletedLine(Str(kIdsThisComputerSuffix), u"dave", u"Dave"));

  ASSERT_TRUE(ui::SelectRows(open.list, {1}).ok());
  Command(open, kButtonDeleteFinger);
  Answer(kIdsConfirmDelete, ui::kIdYes);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(Column(open.list, 0), std::vector<std::u16string>{u"Alice"});
  EXPECT_EQ(RootDword(u"LOGON_MODE"), 2u);
  EXPECT_EQ(fixture::Entries().size(), entries_before + 2);
  Close(open);
}

// The rows are rebuilt at the list's own size, however many records the
// file holds: 150 records, 120 of them deleted, leave the other 30 in order.
TEST_F(MainWindowCommandsTest, DeletingFromMoreRecordsThanAHundredKeepsTheRest) {
  state_.log_man_setting = 0;
  Store({u"first", u"first"});
  std::vector<TrvDbRecord> more;
  std::vector<int> selected;
  std::vector<std::u16string> kept = {u"first"};
  for (std::uint16_t id = 1; id < 150; ++id) {
    const std::u16string name = u"user" + std::u16string(1, static_cast<char16_t>(u'a' + id / 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + id % 26));
    TrvDbRecord& record = more.emplace_back(torven::testing::MakeRecord(name, u"\\localhost\\", name));
    record.recordId = id;
    const auto blob = torven::testing::FingerTemplateBlob(id, 16);
    record.templateBlob.assign(blob.begin(), blob.end());
    if (id % 5 == 0) {
      kept.push_back(name);
    } else {
      selected.push_back(id);
    }
  }
  ASSERT_EQ(TrvDbFile().UpdateRecords(more), 0u);  // appended in one write
  FreePersonRecords(more);
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_TRUE(ui::SelectRows(open.list, selected).ok());
  Command(open, kCmdDeleteFinger);
  Answer(kIdsConfirmDelete, ui::kIdYes);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(Column(open.list, 0), kept);
  EXPECT_EQ(StoredIds().size(), 30u);
  Close(open);
}

// A database that cannot be reached: counting its records fails with an
// error box and a warning entry under bit 1 of LogEtcSetting; a deletion
// that fails after the question is only logged, under bit 0, and leaves
// the rows and LOGON_MODE alone.
TEST_F(MainWindowCommandsTest, DatabaseErrorsOfADeletionAreShownOrOnlyLogged) {
  state_.log_etc_setting = kLogDatabaseErrors | kLogErrors;
  Store({u"Alice", u"alice", u"\\localhost\\", 0});
  Store({u"Bob", u"bob"});
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_TRUE(ui::SelectRows(open.list, {1}).ok());
  Command(open, kCmdDeleteFinger);
  const fixture::Box question = fixture::WaitForBox(kIdsConfirmDelete);
  ASSERT_NE(question.window, 0u);
  torven::testing::UserDatabaseSetup::SetPath(u"relative\\folder");
  constexpr platform::Win32Error kUnreachable = 3;
  std::size_t entries_before = fixture::Entries().size();
  ASSERT_TRUE(ui::Press(ui::FindControl(question.window, ui::kIdYes)).ok());
  ASSERT_TRUE(ShowsNothingMore(open)) << "a failed deletion shows no box";
  auto entries = fixture::Entries();
  ASSERT_EQ(entries.size(), entries_before + 1);
  EXPECT_EQ(entries.back().type, platform::EventType::kWarning);
  EXPECT_EQ(entries.back().text, Str(kIdsFingerDeletion) + u"\n\n" + fixture::Coded(kUnreachable));
  EXPECT_EQ(Column(open.list, 0), (std::vector<std::u16string>{u"Alice", u"Bob"}));
  EXPECT_FALSE(RootDword(u"LOGON_MODE"));

  Command(open, kCmdDeleteFinger);
  EXPECT_EQ(fixture::CloseBox(kIdsErrorOccurred),
            Str(kIdsErrorOccurred) + u"\n\n" + fixture::Coded(kUnreachable) + u"\n");
  ASSERT_TRUE(ShowsNothingMore(open)) << "no question after a failed count";
  entries = fixture::Entries();
  ASSERT_EQ(entries.size(), entries_before + 2);
  EXPECT_EQ(entries.back().text, Str(kIdsFingerDeletion) + u"\n\n" + fixture::Coded(kUnreachable));
  Close(open);
}

// Beep off and on write BEEP; a write that fails shows error box 61953
// and leaves a warning entry 63006 under bit 1 of LogEtcSetting.
TEST_F(MainWindowCommandsTest, BeepOffAndOnWriteTheSetting) {
  state_.log_etc_setting = kLogErrors;
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  Command(open, kCmdBeepOff);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(RootDword(u"BEEP"), 0u);
  Command(open, kCmdBeepOn);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(RootDword(u"BEEP"), 1u);

  platform::registry::SetMachineWriteAllowedForTesting(false);
  const std::size_t entries_before = fixture::Entries().size();
  Command(open, kCmdBeepOff);
  const std::u16string shown = fixture::CloseBox(kIdsErrorOccurred);
  ASSERT_TRUE(open.thread.Settle());
  platform::registry::SetMachineWriteAllowedForTesting(true);
  EXPECT_EQ(RootDword(u"BEEP"), 1u);
  const auto entries = fixture::Entries();
  ASSERT_EQ(entries.size(), entries_before + 1);
  EXPECT_EQ(entries.back().type, platform::EventType::kWarning);
  const std::u16string detail = entries.back().text.substr(Str(kIdsBeepSetting).size());
  EXPECT_EQ(entries.back().text, Str(kIdsBeepSetting) + detail);
  EXPECT_EQ(shown, Str(kIdsErrorOccurred) + detail + u"\n");
  Close(open);
}

// Practice authentication captures up to three times against the first
// selected row's record, pausing 200 ms (on the fake clock) after each try
// that did not pass, and tells the adapter and the person the outcome. A
// cancelled capture shows nothing; a failed one shows the manager's error
// text and logs it.
TEST_F(MainWindowCommandsTest, PracticeAuthenticationTriesThreeTimesAndTellsTheOutcome) {
  constexpr com::ULONG kRejected = 0x0FF;  // field 1 at level 0
  constexpr com::HRESULT kAbort = com::HRESULT(0x80004004);
  platform::FakeClock clock;
  state_.log_etc_setting = kLogErrors;
  SetDword(kFilterKey, u"Enable", 1);
  own_double_->open_result = com::E_FAIL;  // no templates judged for the list
  Store({u"Alice", u"alice", u"\\localhost\\", 0});
  Store({u"Bob", u"bob"});
  using Completion = DeviceAdapterDouble::Completion;
  struct Case {
    const char* name;
    bool finger_matches;
    std::vector<com::ULONG> codes;
    std::vector<com::HRESULT> captures;
    std::optional<std::uint32_t> box;
    std::u16string detail;
    std::size_t tries;
    std::uint64_t paused_ms;
    std::vector<Completion> completions;
  };
  const Case cases[] = {
      {"a match", true, {}, {}, kIdsPracticeSucceeded, u"", 1, 0, {{1, com::S_OK}}},
      {"a match at the second try", true, {kRejected}, {}, kIdsPracticeSucceeded, u"", 2, 200, {{1, com::S_OK}}},
      {"no match", false, {}, {}, kIdsPracticeFailed, u"", 3, 600, {{1, com::E_FAIL}}},
      {"rejected by the filter", true, {kRejected, kRejected, kRejected}, {}, kIdsPracticeFailed,
       u"\n" + Str(kIdsFilterConditionMatched), 3, 600, {{1, com::E_FAIL}}},
      {"a cancelled capture", true, {}, {com::S_FALSE}, std::nullopt, u"", 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    automatic_ = DeviceAdapterDouble::Make(&automatic_double_);
    if (c.finger_matches) automatic_double_->matching_ids = {1};
    automatic_double_->evaluation_codes = c.codes;
    automatic_double_->capture_results = c.captures;
    CTrvUserAdminDlg dialog(state_, Maker());
    OpenWindow open(dialog);
    open.Find();
    ASSERT_TRUE(ui::SelectRows(open.list, {1}).ok());
    const std::uint64_t start = platform::clock::MonotonicMs();
    Command(open, kCmdPractice);
    if (c.box) {
      EXPECT_EQ(fixture::CloseBox(*c.box), Str(*c.box) + u"\n" + c.detail);
    }
    EXPECT_TRUE(ShowsNothingMore(open));
    EXPECT_EQ(automatic_double_->capture_purposes.size(), c.tries);
    EXPECT_EQ(platform::clock::MonotonicMs() - start, c.paused_ms);
    EXPECT_EQ(automatic_double_->completions, c.completions);
    EXPECT_EQ(automatic_double_->enable_evaluation, std::vector<com::LONG>(c.box ? c.tries : 0, 1))
        << "the filter option is on";
    Close(open);
  }

  // A capture that fails: the manager's error text, in the box and the entry.
  automatic_ = DeviceAdapterDouble::Make(&automatic_double_);
  automatic_double_->capture_results = {kAbort};
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  ASSERT_TRUE(ui::SelectRows(open.list, {0}).ok());
  const std::size_t entries_before = fixture::Entries().size();
  Command(open, kCmdPracticeContext);
  const std::u16string shown = fixture::CloseBox(kIdsErrorOccurred);
  ASSERT_TRUE(ShowsNothingMore(open));
  EXPECT_EQ(automatic_double_->capture_purposes.size(), 1u);
  EXPECT_TRUE(automatic_double_->completions.empty());
  const auto entries = fixture::Entries();
  ASSERT_EQ(entries.size(), entries_before + 1);
  const std::u16string prefix = Str(kIdsErrorOccurred) + u"\n\n";
  ASSERT_EQ(shown.substr(0, prefix.size()), prefix);
  const std::u16string text = shown.substr(prefix.size());
  EXPECT_NE(text.find(u"00000bad"), std::u16string::npos) << "the adapter's error";
  EXPECT_EQ(entries.back().text, Str(kIdsPracticeAuthentication) + u"\n\n" + text);
  Close(open);
}

// The About box shows the FileVersion of the module the framework loads
// for the product's provider: the x64 provider's when BSP_UUID cannot be
// read, behind the relay the module of the relay's own entry, and nothing
// when the entry's Path cannot be used.
class AboutBoxTest : public MainWindowCommandsTest {
 protected:
  void SetUp() override {
    MainWindowCommandsTest::SetUp();
    ui::SetProgramResources(&TrvUserAdminProgramResources());
  }
  // A data module in the modules folder whose block carries `version`.
  static void InstallModule(const char* name, std::string_view version) {
    const auto block = platform::MakeVersionBlock(version, platform::text::Utf8ToUtf16Lossy(name));
    ASSERT_TRUE(block.ok());
    const auto file = ui::EncodeResourceFile(ui::ResourceFileContents{{}, *block});
    ASSERT_TRUE(file.ok());
    std::filesystem::create_directories(platform::ModulesFolder());
    std::ofstream(platform::ModulesFolder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
  }
  // Opens the About box by `message` (kWmCommand or kWmSysCommand) with
  // `wparam`; the text of its static 1087, the box closed with OK.
  static std::u16string ShownVersion(OpenWindow& open, std::uint32_t message, ui::WParam wparam) {
    EXPECT_TRUE(ui::PostMessage(open.window, message, wparam, 0).ok());
    const ui::WindowHandle about = open.thread.WaitForWindow();
    EXPECT_NE(about, open.window);
    const std::u16string shown = ui::TextOf(ui::FindControl(about, kAboutProviderVersion));
    EXPECT_TRUE(ui::Press(ui::FindControl(about, ui::kIdOk)).ok());
    EXPECT_TRUE(open.thread.Settle());
    EXPECT_EQ(open.thread.WaitForWindow(), open.window);
    return shown;
  }
};

TEST_F(AboutBoxTest, ItShowsTheVersionOfTheProvidersModule) {
  constexpr std::u16string_view kX64Entry = u"Software\\NORTAVI\\BioAPI\\BSP\\{e41a9357-67df-44d5-80e3-64935d21b642}";
  constexpr std::u16string_view kX86Entry = u"Software\\NORTAVI\\BioAPI\\BSP\\{85b448bf-36a6-4843-b34b-bcdfef45d1d7}";
  constexpr std::u16string_view kX86RelayEntry =
      u"Software\\NORTAVI\\BioAPI\\RBSP\\NvRBSP\\{85b448bf-36a6-4843-b34b-bcdfef45d1d7}";
  const std::vector<std::uint8_t> x86 = {0x85, 0xb4, 0x48, 0xbf, 0x36, 0xa6, 0x48, 0x43,
                                         0xb3, 0x4b, 0xbc, 0xdf, 0xef, 0x45, 0xd1, 0xd7};
  InstallModule("NvVeinSP64.dll", "6.4.0.1");
  InstallModule("NvVeinSP.dll", "8.6.0.2");
  SetText(kX64Entry, u"Path", u"NvVeinSP64.dll");
  SetText(kX86Entry, u"Path", u"RemoteSensorServer.dll");
  SetText(kX86RelayEntry, u"Path", u"NvVeinSP.dll");
  const std::u16string x64_version = u"6.4.0.1";
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> bsp_uuid;
    platform::registry::ValueType type = platform::registry::kRegBinary;
    std::u16string shown;
  };
  const Case cases[] = {
      {"no BSP_UUID: the x64 provider", std::nullopt, platform::registry::kRegBinary, x64_version},
      {"BSP_UUID of 8 bytes", std::vector<std::uint8_t>(x86.begin(), x86.begin() + 8), platform::registry::kRegBinary,
       x64_version},
      {"BSP_UUID as text", x86, platform::registry::kRegSz, x64_version},
      {"the x86 provider behind the relay", x86, platform::registry::kRegBinary, u"8.6.0.2"},
  };
  CTrvUserAdminDlg dialog(state_, Maker());
  OpenWindow open(dialog);
  open.Find();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bsp_uuid) SetRaw(kSuiteRoot, u"BSP_UUID", c.type, *c.bsp_uuid);
    EXPECT_EQ(ShownVersion(open, ui::kWmCommand, kCmdVersion), c.shown);
  }
  // The system menu's commands 16 to 31 show it too; a relay without its
  // own entry, or a Path too long, leaves the version empty.
  EXPECT_EQ(ShownVersion(open, ui::kWmSysCommand, 16), u"8.6.0.2");
  auto relay_table = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine,
                                                   u"Software\\NORTAVI\\BioAPI\\RBSP\\NvRBSP",
                                                   platform::registry::Access::kAll);
  ASSERT_TRUE(relay_table);
  ASSERT_TRUE(relay_table->DeleteKey(u"{85b448bf-36a6-4843-b34b-bcdfef45d1d7}").ok());
  EXPECT_EQ(ShownVersion(open, ui::kWmSysCommand, 31), u"");
  SetText(kX86Entry, u"Path", std::u16string(260, u'a'));
  EXPECT_EQ(ShownVersion(open, ui::kWmCommand, kCmdVersion), u"");
  Close(open);
}

}  // namespace
}  // namespace torven::useradmin
