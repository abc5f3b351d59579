// Message boxes (caption with the message id, text with the code), the
// texts of string ids and system codes, and the texts event entries carry.
#include "useradmin/utilities/messages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/messages.h"
#include "platform/module_loader.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_driver.h"
#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr std::uint32_t kBoxTextControl = 0xFFFF;
constexpr std::u16string_view kTitleKey = u"Software\\NORTAVI SOFT\\TORVEN\\TORVEN\\DLG\\MESSAGE";
constexpr std::u16string_view kAccessDenied = u"Access is denied.\r\n";
constexpr std::u16string_view kNetmsg2104 =
    u"An internal error occurred. The network cannot access a shared memory segment.\r\n";

class MessagesTest : public fixture::UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    fs::create_directories(platform::ModulesFolder());
    // The texts of network codes such as 2104 are looked up in this module, so the tests need a
    // copy in the modules folder.
    fs::copy_file(fs::path(TORVEN_MODULE_DIR) / "netmsg.dll", platform::ModulesFolder() / "netmsg.dll");
  }
};

struct ShownBox {
  std::u16string caption;
  std::u16string text;
  ui::LResult answer = 0;
};

// Shows the error box on a thread of its own, reads it and presses
// `button`.
ShownBox ShowErrorBox(std::uint32_t id, std::uint32_t code, std::uint32_t type, std::uint32_t button) {
  // The call returns only when the box is answered, so it runs on another thread while this one
  // plays the user. Caption and text are read before the button is pressed, because the press
  // closes the box; Result then gives the answer.
  ui::DialogThread thread([&] { return ShowErrorMessage(id, code, type, 0); });
  const ui::WindowHandle box = thread.WaitForWindow();
  ShownBox shown{ui::TextOf(box), ui::TextOf(ui::FindControl(box, kBoxTextControl))};
  EXPECT_TRUE(ui::Press(ui::GetDlgItem(box, button)).ok());
  shown.answer = thread.Result();
  return shown;
}

// The caption names the message, never the code; the code's text and
// number follow the message after an empty line.
TEST_F(MessagesTest, AnErrorBoxCarriesTheMessageIdInItsCaptionAndTheCodeInItsText) {
  const ShownBox denied = ShowErrorBox(kIdsErrorOccurred, 5, ui::kMbOk | ui::kMbIconError, ui::kIdOk);
  EXPECT_EQ(denied.caption, u"User Management [0000f201]");
  // The system's text already ends in a line break, which puts the number on its own line.
  EXPECT_EQ(denied.text, Str(kIdsErrorOccurred) + u"\n\n" + std::u16string(kAccessDenied) + u"(00000005)\n");
  EXPECT_EQ(denied.answer, ui::kIdOk);

  // A TITLE value replaces the default caption text, while the message id in brackets stays.
  SetText(kTitleKey, u"TITLE", u"指静脈認証 管理");
  const ShownBox own =
      ShowErrorBox(kIdsInitializationFailed, kIdsServerProductInstalled, ui::kMbYesNo | ui::kMbIconQuestion, ui::kIdNo);
  EXPECT_EQ(own.caption, u"指静脈認証 管理 [0000f200]");
  // Here the code is itself a string id, 0xf806. Its text has no line break at the end, so the
  // number follows directly on the same line.
  EXPECT_EQ(own.text, Str(kIdsInitializationFailed) + u"\n\n" + Str(kIdsServerProductInstalled) + u"(0000f806)\n");
  EXPECT_EQ(own.answer, ui::kIdNo);
}

TEST_F(MessagesTest, AMessageBoxShowsItsDetailOnlyWhenGiven) {
  for (const std::optional<std::u16string_view> detail : {std::optional<std::u16string_view>(), {u"C:\\db"}}) {
    ui::DialogThread thread([&] { return ShowMessage(kIdsEndedNormally, detail, ui::kMbOk, 0); });
    const ui::WindowHandle box = thread.WaitForWindow();
    // The line break after the message is there in both cases; a detail adds a second one and its
    // text, which makes the empty line.
    const std::u16string expected = Str(kIdsEndedNormally) + u"\n" + (detail ? u"\nC:\\db" : u"");
    EXPECT_EQ(ui::TextOf(ui::FindControl(box, kBoxTextControl)), expected);
    EXPECT_EQ(ui::TextOf(box), u"User Management [0000f616]");
    ASSERT_TRUE(ui::Press(ui::GetDlgItem(box, ui::kIdOk)).ok());
    EXPECT_EQ(thread.Result(), ui::kIdOk);
  }
}

TEST_F(MessagesTest, MessageTextComesFromTheStringsOrTheSystem) {
  struct Case {
    std::uint32_t id;
    std::u16string expected;
  };
  // The low half of an id selects a program string, so 0x0001F201 finds string 0xF201. 61954 is
  // 0xF202, next to existing ids but without a string, and gives empty text. 0x80070005 has 5 as
  // its low half but is looked up whole.
  const Case cases[] = {
      {kIdsErrorOccurred, Str(kIdsErrorOccurred)},
      {0x0001F201, Str(kIdsErrorOccurred)},  // strings go by the low 16 bits
      {5, std::u16string(kAccessDenied)},
      {2104, std::u16string(kNetmsg2104)},                    // netmsg.dll
      {0x80070005, std::u16string(kAccessDenied)},            // the system's table takes the whole code
      {61954, u""},                                           // a string the program does not have
      {0xFFFF, u""},                                          // not a string id, no system text
  };
  for (const Case& c : cases) EXPECT_EQ(GetMessageText(c.id), c.expected) << std::hex << c.id;
  // With the module gone the same code has no text, which shows that the system's own table does
  // not supply it.
  fs::remove(platform::ModulesFolder() / "netmsg.dll");
  EXPECT_EQ(GetMessageText(2104), u"");
}

TEST_F(MessagesTest, LoadingAndFormattingReportWhatWasMissing) {
  std::u16string text = u"stale";
  EXPECT_EQ(LoadStringCopy(kIdsRightThumb, text), 0u);
  EXPECT_EQ(text, u"右手親指");
  // 1814 is the system's code for a resource name that was not found; the stale text is cleared as
  // well.
  EXPECT_EQ(LoadStringCopy(61954, text), 1814u);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(FormatModuleMessage(2104, text), 0u);
  EXPECT_EQ(text, kNetmsg2104);
  // The module is there but has no such message, so the error names the missing message and not a
  // missing file.
  EXPECT_EQ(FormatModuleMessage(0x0001FFFF, text), platform::kErrorMrMidNotFound);
  EXPECT_EQ(text, u"");
}

TEST_F(MessagesTest, EventTextsJoinMessageCodeAndDetail) {
  const std::u16string ended = Str(kIdsEndedNormally);
  const std::u16string denied(kAccessDenied);
  EXPECT_EQ(FormatEventText(kIdsEndedNormally, std::nullopt), ended + u"\n");
  EXPECT_EQ(FormatEventText(kIdsEndedNormally, u"alice"), ended + u"\n\nalice");
  // An empty detail is not the same as none: it still brings the empty line, so the text ends in
  // two line breaks instead of one.
  EXPECT_EQ(FormatEventText(kIdsEndedNormally, u""), ended + u"\n\n");
  EXPECT_EQ(FormatEventTextWithCode(5, std::nullopt), denied + u"(00000005)\n");
  EXPECT_EQ(FormatEventTextWithCode(5, u"alice"), denied + u"(00000005)\n\nalice");
  // This form stops at the bracket. The line break after it in the texts above is added by the
  // function that builds the whole entry.
  EXPECT_EQ(FormatCodeDetail(0x80070005), denied + u"(80070005)");
}

TEST_F(MessagesTest, TheTitleIsReadBelowTheSwitchedRoot) {
  std::u16string title = u"stale";
  // With no TITLE stored the call gives error 2 and empties the text; it does not supply the
  // default caption itself.
  EXPECT_EQ(ReadDialogMessageTitle(title), 2u);
  EXPECT_EQ(title, u"");
  SetText(kTitleKey, u"TITLE", u"Torven");
  // Both roots now hold a title, so the result shows which one was read: the first until
  // QvxInstalled is 1, then the second. The switch takes effect on the next call.
  SetText(u"Software\\NortaviSolutions\\QUorvex\\TORVEN\\DLG\\MESSAGE", u"TITLE", u"Quorvex");
  EXPECT_EQ(ReadDialogMessageTitle(title), 0u);
  EXPECT_EQ(title, u"Torven");
  SetDword(fixture::kSuiteRoot, u"QvxInstalled", 1);
  EXPECT_EQ(ReadDialogMessageTitle(title), 0u);
  EXPECT_EQ(title, u"Quorvex");
}

}  // namespace
}  // namespace torven::useradmin
