// VaultrixMsg.dll through its exports, as its callers bind them: texts by
// message id, message boxes, and the event and authentication-log entries
// with their switches and management mode.
#include "signon/msg/vaultrix_msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/settings/reg_key_ex.h"
#include "platform/event_log.h"
#include "platform/machine_root.h"
#include "platform/security.h"
#include "platform/text.h"
#include "platform/tools/reg_file.h"
#include "platform/tools/reg_transfer.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_driver.h"
#include "tests/signon/signon_fixture.h"

namespace torven::signon {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using fixture::Dword;
using fixture::kMissing;
using fixture::Stored;
using fixture::Text;

// The id Windows gives the static text control of a message box; ShowBox reads the message through
// it.
constexpr std::uint32_t kBoxTextControl = 0xFFFF;
constexpr std::u16string_view kAccessDenied = u"Access is denied.\r\n";
// HRESULT is signed and this value has the top bit set, hence the cast. Its low 16 bits are 5,
// access denied.
constexpr com::HRESULT kAccessDeniedHr = static_cast<com::HRESULT>(0x80070005);

class VaultrixMsgTest : public fixture::SignOnTest {
 protected:
  void SetUp() override {
    SignOnTest::SetUp();
    fs::create_directories(platform::ModulesFolder());
    // These hold the system texts for codes such as 2102 and 12029. The library under test is
    // loaded from the build folder instead, so it is not copied here.
    for (const char* module : {"netmsg.dll", "wininet.dll"}) {
      fs::copy_file(fs::path(TORVEN_MODULE_DIR) / module, platform::ModulesFolder() / module);
    }
    Load();
  }
  void TearDown() override {
    // Unloads the library before the base class takes back the permission to write machine
    // settings.
    library_.module.reset();
    SignOnTest::TearDown();
  }

  // Loads the library afresh: its load hook reads MANAGE_MODE again.
  void Load() {
    // The old module has to go first: loading one that is still held would only add a reference,
    // and its load hook would not run again.
    library_.module.reset();
    auto loaded = LoadVaultrixMsg(fs::path(TORVEN_MODULE_DIR) / "VaultrixMsg.dll");
    // A failed assertion leaves only this helper, so a test calling it goes on with an empty
    // library_.
    ASSERT_TRUE(loaded) << loaded.error();
    library_ = std::move(*loaded);
  }

  std::u16string Message(std::uint32_t id) const {
    // Takes ownership of the string the export returns and frees it on leaving; the text is copied
    // out before that.
    com::Bstr text;
    *text.Receive() = library_.VXGetMessage(id);
    // An unknown id still yields an allocated empty string, so null would mean the call itself
    // failed.
    EXPECT_NE(text.get(), nullptr);
    return std::u16string(text.view());
  }

  static std::vector<platform::EventRecord> Events() {
    auto events = platform::ReadEvents("Vaultrix");
    EXPECT_TRUE(events);
    return events ? std::move(*events) : std::vector<platform::EventRecord>();
  }
  // The one inserted string of the newest entry.
  static std::u16string LastText() {
    const auto events = Events();
    // Returns a text no test expects when there is no entry, or when it does not hold exactly one
    // string, so the comparison fails without reading a missing element.
    if (events.empty() || events.back().strings.size() != 1) return u"(no entry)";
    return platform::text::Utf8ToUtf16Lossy(events.back().strings.front());
  }

  VaultrixMsgLibrary library_;
  // Dereferenced unchecked because the text is a fixed, well-formed SID.
  const platform::Sid user_ = *platform::Sid::FromText(u"S-1-5-21-1-2-3-1001");
};

TEST_F(VaultrixMsgTest, OwnIdsGoByTheirLowBitsAndOtherCodesToTheSystemsTables) {
  const std::u16string auth_failed = Message(61446);
  ASSERT_EQ(auth_failed, u"認証に失敗しました。");
  struct Case {
    std::uint32_t id;
    std::u16string_view expected;
  };
  // 0x8007F006 has the low bits 0xF006, or 61446, and so shares the text read above. Codes outside
  // the library's own range are looked up unreduced.
  const Case cases[] = {
      {0x8007F006, auth_failed},
      {0x80070005, kAccessDenied},  // the system's table takes the whole HRESULT
      {2102, u"The workstation driver is not installed.\r\n"},
      {12029, u"A connection with the server could not be established\r\n"},
      {61500, u""},   // one of ours the table lacks
      {0xFFFF, u""},  // not one of ours, and the system has none
      {1, u"Incorrect function.\r\n"},  // a Windows code, not the source name of string 1
  };
  for (const Case& c : cases) EXPECT_EQ(Message(c.id), c.expected) << std::hex << c.id;
  // The library stays loaded, yet the text disappears with the file, so an earlier successful
  // lookup must not be served from a cache.
  fs::remove(platform::ModulesFolder() / "netmsg.dll");
  EXPECT_EQ(Message(2102), u"");
}

TEST_F(VaultrixMsgTest, TheTwoFormatsAreAsShipped) {
  // Only the formats are read back exactly; the other texts are the table's.
  EXPECT_EQ(Message(61450), u"(登録情報名:%s, 登録者名:%s, 備考:%s)");
  // The sign-on entries tested below are filled from these two: the long form takes name,
  // registrant and memo, the short one just the name.
  EXPECT_EQ(Message(61451), u"(登録情報名:%s)");
}

struct ShownBox {
  std::u16string caption;
  std::u16string text;
  ui::LResult answer = 0;
};

// A message box blocks its caller, so show runs on a thread of its own while this one waits for
// the window. Both texts are read before OK is pressed, since the box closes then, and Result
// delivers what the call returned. It suits only boxes with an OK button.
template <class Show>
ShownBox ShowBox(Show show) {
  ui::DialogThread thread(show);
  const ui::WindowHandle box = thread.WaitForWindow();
  ShownBox shown{ui::TextOf(box), ui::TextOf(ui::FindControl(box, kBoxTextControl))};
  EXPECT_TRUE(ui::Press(ui::GetDlgItem(box, ui::kIdOk)).ok());
  shown.answer = thread.Result();
  return shown;
}

TEST_F(VaultrixMsgTest, ABoxCarriesTheIdInItsCaptionAndTheDetailAfterAnEmptyLineWhenGiven) {
  const std::u16string message = Message(61446);
  struct Case {
    const char16_t* caption;
    std::uint32_t id;
    const char16_t* detail;
    std::u16string expected_caption;
    std::u16string expected_text;
  };
  // The caption shows the whole id in eight lowercase hex digits: 61446 is padded to 0000f006,
  // while 0x8007F006 keeps its high half though its text is found by the low one. A null detail
  // adds nothing, but an empty one still brings the two line breaks. A null caption leaves the
  // space before the bracket.
  const Case cases[] = {
      {u"C", 61446, nullptr, u"C [0000f006]", message},
      {u"C", 61446, u"", u"C [0000f006]", message + u"\n\n"},
      {u"C", 0x8007F006, u"d", u"C [8007f006]", message + u"\n\nd"},
      {nullptr, 61446, nullptr, u" [0000f006]", message},
  };
  for (const Case& c : cases) {
    // Capturing by reference is sound because ShowBox waits for the call's result before it
    // returns.
    const ShownBox shown = ShowBox([&] {
      return library_.VXMessageBoxW(0, c.id, c.caption, ui::kMbOk | ui::kMbIconExclamation, c.detail);
    });
    EXPECT_EQ(shown.caption, c.expected_caption);
    EXPECT_EQ(shown.text, c.expected_text);
    EXPECT_EQ(shown.answer, ui::kIdOk);
  }
}

TEST_F(VaultrixMsgTest, TheAnsiBoxConvertsUtf8AndDropsWhatDoesNotConvert) {
  const std::u16string message = Message(61446);
  const ShownBox converted = ShowBox([&] { return library_.VXMessageBoxA(0, 61446, "代行 C", ui::kMbOk, "詳細"); });
  EXPECT_EQ(converted.caption, u"代行 C [0000f006]");
  EXPECT_EQ(converted.text, message + u"\n\n詳細");
  // 0xFF never occurs in UTF-8 and 0xC3 is a lead byte without its follower. The caption ends up
  // empty, and the detail counts as not given, so the blank line an empty wide detail would bring
  // is absent too.
  const ShownBox dropped = ShowBox([&] { return library_.VXMessageBoxA(0, 61446, "\xff", ui::kMbOk, "\xc3"); });
  EXPECT_EQ(dropped.caption, u" [0000f006]");
  EXPECT_EQ(dropped.text, message);
}

TEST_F(VaultrixMsgTest, EventTypesPickTheEntrysTypeAndId) {
  struct Case {
    std::uint16_t type;
    platform::EventType written;
    std::uint32_t id;
  };
  // Types 1, 2 and 4 are written as they are; 3 and 0 fall back to error. In the ids the top two
  // bits are the severity (3 error, 2 warning, 1 information) and the next marks a customer code,
  // so error is binary 111, or 0xE0000000.
  const Case cases[] = {
      {1, platform::EventType::kError, 0xE0000000},       {2, platform::EventType::kWarning, 0xA0000000},
      {3, platform::EventType::kError, 0xE0000000},       {4, platform::EventType::kInformation, 0x60000000},
      {0, platform::EventType::kError, 0xE0000000},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(library_.VXLogEventW(u"text", c.type, 7, user_.bytes().data()), 1) << c.type;
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, c.written) << c.type;
    EXPECT_EQ(events.back().event_id, c.id) << c.type;
    EXPECT_EQ(events.back().category, 7u);
    EXPECT_EQ(events.back().user, "S-1-5-21-1-2-3-1001");
  }
  // Null text is still logged, as one empty string, and a null SID leaves the entry without a
  // user.
  ASSERT_EQ(library_.VXLogEventW(nullptr, 4, 0, nullptr), 1);
  EXPECT_EQ(LastText(), u"");
  EXPECT_EQ(Events().back().user, "");

  // The first byte of a SID is its revision, which must be 1. With 2 the call reports 0 instead of
  // logging without a user.
  const std::uint8_t not_a_sid[8] = {2, 1, 0, 0, 0, 0, 0, 5};
  EXPECT_EQ(library_.VXLogEventW(u"text", 4, 0, not_a_sid), 0);
  platform::FailEventSourceRegistrationForTesting(5);
  EXPECT_EQ(library_.VXLogEventW(u"text", 4, 0, nullptr), 0);
  // Lifts the forced failure so it does not reach later tests. The checks before it are EXPECTs,
  // which do not return early.
  platform::FailEventSourceRegistrationForTesting(std::nullopt);
}

TEST_F(VaultrixMsgTest, AnErrorEntryNamesTheFileWithoutItsFoldersTheLineAndTheFunction) {
  const std::u16string message = Message(61446);
  // The file name is cut after its last separator, whether backslash or slash as in the second
  // call. The location line comes first, then the message, then the detail after a blank line.
  ASSERT_EQ(library_.VXErrorLogW("C:\\src\\vx\\main.cpp", "CMain::Run", 42, 61446, u"more"), 1);
  EXPECT_EQ(LastText(), u"main.cpp - 42, CMain::Run\n" + message + u"\n\nmore\n");
  EXPECT_EQ(Events().back().type, platform::EventType::kError);
  // A null function leaves nothing after the comma, a negative line number is printed as given,
  // and a null detail drops the blank line as well.
  ASSERT_EQ(library_.VXErrorLogW("/src/a.cpp", nullptr, -7, 61446, nullptr), 1);
  EXPECT_EQ(LastText(), u"a.cpp - -7, \n" + message + u"\n");
}

// Successes are type 4 or 0 and go in as information; failures keep their
// type. Bit 0 of the switch lets successes through, bit 1 failures.
TEST_F(VaultrixMsgTest, TheLogSwitchFiltersSuccessesAndFailures) {
  struct Case {
    Stored stored;
    bool successes;
    bool failures;
  };
  // A missing value lets both kinds through, and so does the text "0": only a DWORD is taken as a
  // switch.
  const Case cases[] = {
      {kMissing, true, true}, {Dword(0), false, false}, {Dword(1), true, false},
      {Dword(2), false, true}, {Text(u"0"), true, true},
  };
  for (const Case& c : cases) {
    // The library is not loaded again between cases, so the switch has to be read on each logging
    // call, unlike the management mode tested below.
    Store(fixture::kLogKey, u"LogVXSetting", c.stored);
    for (const bool success : {true, false}) {
      // Counting the entries before the call shows whether a filtered one was really left out, not
      // just reported as 0.
      const std::size_t before = Events().size();
      const auto type = static_cast<std::uint16_t>(success ? 0 : 1);
      const com::HRESULT hr = success ? com::S_OK : kAccessDeniedHr;
      const int written =
          library_.VXAutoLogW(hr, u"Mail", u"alice", u"memo", nullptr, type, user_.bytes().data(), 3);
      const bool expected = success ? c.successes : c.failures;
      const auto events = Events();
      // 99 in the trace stands for a case without a DWORD.
      SCOPED_TRACE(::testing::Message() << c.stored.dword.value_or(99) << (c.stored.text ? " text" : "")
                                      << (success ? " success" : " failure"));
      EXPECT_EQ(written, expected ? 1 : 0);
      ASSERT_EQ(events.size(), before + (expected ? 1 : 0));
      if (!expected) continue;
      // Type 0 with a success becomes information here, although the plain event export above
      // writes type 0 as an error.
      EXPECT_EQ(events.back().type, success ? platform::EventType::kInformation : platform::EventType::kError);
      EXPECT_EQ(events.back().event_id, success ? 0x60000000u : 0xE0000000u);
      EXPECT_EQ(events.back().category, 3u);
      EXPECT_EQ(events.back().user, "S-1-5-21-1-2-3-1001");
    }
  }
}

TEST_F(VaultrixMsgTest, SignOnEntriesNameTheRegistrationAndTheFailuresCode) {
  const std::u16string succeeded = Message(61448);
  const std::u16string failed = Message(61449);
  // A success is the head, the long form and then the detail, joined without a separator; the
  // caller's own leading space shows in the result.
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, u"Mail", u"alice", u"memo", u" (ok)", 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:Mail, 登録者名:alice, 備考:memo) (ok)");
  // Null registrant and memo leave their places blank but keep the long form.
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, u"Mail", nullptr, nullptr, nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:Mail, 登録者名:, 備考:)");
  // A failure uses the short form, then the text of the result code, line break included, then a
  // space and the detail.
  ASSERT_EQ(library_.VXAutoLogW(kAccessDeniedHr, u"Mail", u"alice", u"memo", u"d", 1, nullptr, 0), 1);
  EXPECT_EQ(LastText(), failed + u"(登録情報名:Mail)" + std::u16string(kAccessDenied) + u" d");
  // On a failure an empty name drops the parentheses entirely, and a null detail drops its space.
  ASSERT_EQ(library_.VXAutoLogW(kAccessDeniedHr, u"", nullptr, nullptr, nullptr, 2, nullptr, 0), 1);
  EXPECT_EQ(LastText(), failed + std::u16string(kAccessDenied));
  EXPECT_EQ(Events().back().type, platform::EventType::kWarning);
}

TEST_F(VaultrixMsgTest, ACallersHeadNamesTheRegistrationOnlyWhenAllIsGiven) {
  const std::u16string head = Message(61458);
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(com::S_OK, 61458, u"", u"alice", u"memo", nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), head);
  // A null memo counts as missing and suppresses the whole form. The empty memo in the next call
  // counts as given and is printed blank, whereas an empty name, as in the call above, does not.
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(com::S_OK, 61458, u"Mail", u"alice", nullptr, nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(LastText(), head);
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(com::S_OK, 61458, u"Mail", u"alice", u"", u"!", 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), head + u"(登録情報名:Mail, 登録者名:alice, 備考:)!");
  // A result code from the library's own range is explained from its own table, so the entry is
  // two of its messages joined.
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(static_cast<com::HRESULT>(61446), 61459, nullptr, nullptr, nullptr, nullptr,
                                         1, nullptr, 0),
            1);
  EXPECT_EQ(LastText(), Message(61459) + Message(61446));
}

TEST_F(VaultrixMsgTest, ManagementModeIsReadOnceWhenTheLibraryIsLoaded) {
  const std::u16string succeeded = Message(61448);
  // Written after SetUp loaded the library, so the copy in use keeps the mode it started with
  // until Load runs.
  Store(fixture::kVaultrixKey, u"MANAGE_MODE", Dword(1));
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, u"Mail", u"alice", u"memo", nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:Mail, 登録者名:alice, 備考:memo)") << "still as loaded";

  Load();
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, u"Mail", u"alice", u"memo", nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:Mail)");
  // In management mode a null name still prints the short form with nothing in it, while the
  // export taking a caller's head, below, leaves the form out for an empty name.
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, nullptr, nullptr, nullptr, nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:)");
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(com::S_OK, 61458, u"", nullptr, nullptr, nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), Message(61458));
  // The name alone is enough for the form in this mode; null registrant and memo no longer
  // suppress it.
  ASSERT_EQ(library_.VXAutoSpecifiedLogW(com::S_OK, 61458, u"Mail", nullptr, nullptr, nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), Message(61458) + u"(登録情報名:Mail)");

  // A value of 2 brings back the long form, so being non-zero does not turn the mode on.
  Store(fixture::kVaultrixKey, u"MANAGE_MODE", Dword(2));
  Load();
  ASSERT_EQ(library_.VXAutoLogW(com::S_OK, u"Mail", u"alice", u"memo", nullptr, 4, nullptr, 0), 1);
  EXPECT_EQ(LastText(), succeeded + u"(登録情報名:Mail, 登録者名:alice, 備考:memo)");
}

// The setup file names the library by the file the build makes, so the
// event source's messages are found where modules are installed.
TEST_F(VaultrixMsgTest, TheSetupFileRegistersTheEventSourceWithThisLibrary) {
  std::ifstream file(VAULTRIX_REG_FILE);
  std::stringstream text;
  text << file.rdbuf();
  platform::tools::RegFileError error;
  const auto parsed = platform::tools::ParseRegFile(text.str(), &error);
  ASSERT_TRUE(parsed.ok()) << error.line << ": " << error.message;
  // The import writes under the local machine hive, which the fixture's SetUp has allowed.
  ASSERT_TRUE(platform::tools::ImportRegFile(*parsed, &error).ok()) << error.message;

  CRegKeyEx source;
  ASSERT_EQ(source.Open(platform::registry::Hive::kLocalMachine,
                        u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Vaultrix"),
            0u);
  std::u16string message_file;
  // These registry calls return 0 on success, as Windows error codes do.
  ASSERT_EQ(source.QueryStringValue(u"EventMessageFile", message_file), 0u);
  EXPECT_EQ(message_file, u"VaultrixMsg.dll");
  // SetUp put only the two system libraries in the modules folder, so this one has to be installed
  // before it can be found there.
  fs::copy_file(fs::path(TORVEN_MODULE_DIR) / "VaultrixMsg.dll", platform::ModulesFolder() / "VaultrixMsg.dll");
  // Loads by the bare name read from the registry, which shows that the registered value leads to
  // the installed file.
  EXPECT_TRUE(LoadVaultrixMsg(platform::text::Utf16ToUtf8Lossy(message_file)));
}

}  // namespace
}  // namespace torven::signon
