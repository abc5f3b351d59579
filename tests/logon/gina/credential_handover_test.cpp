// The hand-over of a verified account into the system GINA's own dialog:
// how the dialog is filled, and a whole hand-over through the hook with
// the right and with a refused password.
#include "logon/gina/credential_handover.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_driver.h"
#include "tests/logon/gina/gina_fixture.h"
#include "tests/logon/gina/gina_fixture_doubles.h"

namespace torven::gina {
namespace {

namespace ui = platform::ui;
using testing::SystemGina;
using testing::Winlogon;

TEST(FormatQualifiedUserTest, ADnsDomainTakesTheUserFirst) {
  EXPECT_EQ(FormatQualifiedUser(u"", u"alice"), u"alice");
  EXPECT_EQ(FormatQualifiedUser(u"corp.example", u"alice"), u"alice@corp.example");
  EXPECT_EQ(FormatQualifiedUser(u"CORP", u"alice"), u"CORP\\alice");
}

// A stand-in of the system GINA's logon dialog as a plain window: user
// 1502, password 1503, OK, and optionally the domain box 1504 with CORP.
class FillTest : public ::testing::Test {
 protected:
  ui::WindowHandle MakeDialog(bool with_domain_box) {
    ui::WindowSpec spec;
    spec.class_name = u"MsginaLogon";
    spec.style = ui::kWsPopup;
    // Assigning to dialog_ also destroys the window of the previous case, so each case fills a
    // fresh dialog. The children below take dialog_ as their parent and can be made only after
    // this.
    dialog_ = ui::OwnedWindow(*ui::CreateWindow(spec, [this](ui::WindowHandle, std::uint32_t message,
                                                             ui::WParam wparam, ui::LParam) {
      // Notification code 0 is a button click. Edit and combo boxes send WM_COMMAND too when their
      // content changes, but with other codes, so only presses are recorded.
      if (message == ui::kWmCommand && ui::CommandCode(wparam) == 0) commands_.push_back(ui::CommandId(wparam));
      return ui::LResult{0};
    }));
    Child(ui::kButtonClass, ui::kIdOk);
    Child(ui::kEditClass, 1502);
    Child(ui::kEditClass, 1503);
    if (with_domain_box) {
      // A drop-down list accepts no typed text, only one of its entries, so any domain but CORP
      // has to travel another way.
      const ui::WindowHandle box = Child(ui::kComboBoxClass, 1504, ui::kCbsDropDownList);
      (void)ui::SendMessage(box, ui::kCbAddString, 0, reinterpret_cast<ui::LParam>(u"CORP"));
    }
    return dialog_.Get();
  }

  ui::WindowHandle Child(std::u16string_view class_name, std::uint32_t id, std::uint32_t style = 0) {
    ui::WindowSpec spec;
    spec.class_name = class_name;
    spec.style = ui::kWsChild | ui::kWsVisible | style;
    spec.parent = dialog_.Get();
    spec.id = id;
    return *ui::CreateWindow(spec);
  }

  std::u16string Text(std::uint32_t id) const { return ui::TextOf(ui::GetDlgItem(dialog_.Get(), id)); }

  // The stored account belongs to the process, not to the test. Clearing it here also works when
  // an assertion ends a test early.
  ~FillTest() override { StoredCredentials::Process().Clear(); }

  ui::OwnedWindow dialog_;
  std::vector<std::uint32_t> commands_;
};

TEST_F(FillTest, TheUserTextNamesTheDomainOnlyWhenTheDomainBoxCannotTakeIt) {
  struct Case {
    const char* what;
    const char16_t* domain;
    bool with_box;
    std::u16string user_text;
  };
  // A domain goes into the user text only if there is a box that does not list it. Without a box,
  // EAST is left out and the user stays plain alice.
  const Case cases[] = {
      {"a listed domain is selected", u"CORP", true, u"alice"},
      {"an unlisted DNS domain", u"corp.example", true, u"alice@corp.example"},
      {"an unlisted NetBIOS domain", u"EAST", true, u"EAST\\alice"},
      {"no domain box", u"EAST", false, u"alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands_.clear();
    const ui::WindowHandle dialog = MakeDialog(c.with_box);
    StoredCredentials::Process().Set(c.domain, u"alice", u"secret");
    // A fill happens only while this is 1. The first call puts it back to 0, so the second call
    // below returns 0 without pressing OK again.
    StoredCredentials::Process().fillPending = 1;
    EXPECT_EQ(FillSystemLogonDialog(dialog), 0);
    EXPECT_EQ(Text(1502), c.user_text);
    EXPECT_EQ(Text(1503), u"secret");
    EXPECT_EQ(commands_, std::vector<std::uint32_t>{ui::kIdOk});
    EXPECT_EQ(StoredCredentials::Process().fillPending, 0);
    // Once per hand-over.
    EXPECT_EQ(FillSystemLogonDialog(dialog), 0);
    EXPECT_EQ(commands_.size(), 1u);
  }
}

TEST_F(FillTest, ADialogWithoutItsFieldsIsCancelled) {
  // This window has no children at all, so there is neither a user nor a password field to fill.
  ui::WindowSpec spec;
  spec.class_name = u"NotALogon";
  spec.style = ui::kWsPopup;
  dialog_ = ui::OwnedWindow(*ui::CreateWindow(spec, [this](ui::WindowHandle, std::uint32_t message,
                                                           ui::WParam wparam, ui::LParam) {
    if (message == ui::kWmCommand && ui::CommandCode(wparam) == 0) commands_.push_back(ui::CommandId(wparam));
    return ui::LResult{0};
  }));
  StoredCredentials::Process().Set(u"CORP", u"alice", u"secret");
  StoredCredentials::Process().fillPending = 1;
  // The result is E_FAIL as a signed number. Cancel is pressed as well, so that a dialog which
  // cannot be filled does not stay open waiting for input.
  EXPECT_EQ(FillSystemLogonDialog(dialog_.Get()), static_cast<std::int32_t>(0x80004005u));
  EXPECT_EQ(commands_, std::vector<std::uint32_t>{ui::kIdCancel});
}

// The system GINA's logon dialog for real, on the flow's thread: it accepts
// "right"; a refused password brings its error box, and as the box closes
// the dialog becomes the active program again.
struct SystemDialog {
  int submits = 0;
  // Starts as true, so the later check for a hidden dialog passes only if a submit really happened
  // and found it hidden.
  bool shown_at_submit = true;
  std::u16string user_at_submit;

  // The field numbers are those the filling code looks for. There is no domain box, so the stored
  // CORP appears nowhere and the user arrives as plain alice.
  ui::DialogTemplate Template() const {
    ui::DialogTemplate dialog{1500, u"Windows へのログオン", ui::kWsPopup | ui::kWsCaption | ui::kWsVisible, 0,
                              {0, 0, 400, 200}, {}};
    const auto control = [&](std::u16string_view class_name, std::uint32_t id, std::uint32_t style) {
      dialog.controls.push_back({std::u16string(class_name), u"", id, ui::kWsVisible | style, {10, 10, 100, 30}, 0});
    };
    control(ui::kButtonClass, ui::kIdOk, 0);
    control(ui::kButtonClass, ui::kIdCancel, 0);
    control(ui::kEditClass, 1502, 0);
    control(ui::kEditClass, 1503, ui::kEsPassword);
    return dialog;
  }

  // Blocks until the dialog ends, and its result becomes the system GINA's answer for the
  // logged-out state.
  int Run() {
    return static_cast<int>(ui::DialogBoxIndirectParam(
        Template(), logon::GinaResources(), 0,
        [this](ui::WindowHandle dialog, std::uint32_t message, ui::WParam wparam, ui::LParam) -> ui::LResult {
          if (message != ui::kWmCommand) return 0;
          if (ui::CommandId(wparam) == ui::kIdCancel) {
            (void)ui::EndDialog(dialog, wlx::kWlxSasActionNone);
            return 1;
          }
          if (ui::CommandId(wparam) != ui::kIdOk) return 0;
          // Counted before the password is looked at, so refused submits count too.
          ++submits;
          shown_at_submit = ui::IsShown(dialog);
          user_at_submit = ui::TextOf(ui::GetDlgItem(dialog, 1502));
          // Only the first refusal shows the box. A wrongly repeated submit would then appear in
          // the count instead of raising a second box that nobody closes.
          if (ui::TextOf(ui::GetDlgItem(dialog, 1503)) == u"right") {
            (void)ui::EndDialog(dialog, wlx::kWlxSasActionLogon);
          } else if (submits == 1) {
            (void)ui::MessageBox(dialog, u"ユーザー名またはパスワードが正しくありません。", u"ログオン メッセージ", 0);
            // Sent once the box has closed. At this point the dialog is back with its refused
            // password, and the hand-over has to cancel it instead of filling it again.
            ui::SendMessage(dialog, ui::kWmActivateApp, 1, 0);
          }
          return 1;
        },
        0));
  }
};

class HandOverTest : public testing::GinaTest {
 protected:
  // The flow on a thread of its own, as Winlogon's; our logon dialog
  // answers OK once with the stored account, then Cancel.
  ui::LResult RunLogon(const char16_t* password) {
    // Stands for a successful run of our own dialog: it stores the account, as a verified finger
    // would, and returns OK. The Cancel queued next is used only if our dialog is shown a second
    // time.
    Winlogon().answers.push_back([this, password] {
      shim.gina.SetCredentials(u"CORP", u"alice", password);
      return GINACOMMON::kResultOk;
    });
    Winlogon().answers.push_back([] { return GINACOMMON::kResultCancel; });
    SystemGina().logged_out_answer = [this] { return system_dialog.Run(); };
    // LoggedOut returns only after the dialogs are done, so it runs on its own thread while this
    // one closes the error box.
    ui::DialogThread flow([this] {
      (void)ui::PeekMessage();  // Winlogon's thread has its message queue
      return static_cast<ui::LResult>(shim.LoggedOut(wlx::kWlxSasTypeCtrlAltDel));
    });
    // The box comes only for a refused password, so with the right one there is nothing to wait
    // for. The view makes this a comparison of the text, not of two pointers.
    if (password != std::u16string_view(u"right")) {
      const ui::WindowHandle box =
          ui::WaitForTopLevelWindow([](const ui::WindowInfo& info) { return info.text == u"ログオン メッセージ"; });
      EXPECT_NE(box, 0u);
      EXPECT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
    }
    return flow.Result();
  }

  testing::InitialisedGina shim;
  SystemDialog system_dialog;
};

TEST_F(HandOverTest, TheSystemGinaLogsOnWithTheStoredAccountFromItsHiddenDialog) {
  EXPECT_EQ(RunLogon(u"right"), wlx::kWlxSasActionLogon);
  EXPECT_EQ(system_dialog.submits, 1);
  // The user must not see the system GINA's dialog: it is already hidden when OK arrives.
  EXPECT_FALSE(system_dialog.shown_at_submit);
  EXPECT_EQ(system_dialog.user_at_submit, u"alice");
  EXPECT_EQ(Winlogon().templates, std::vector<std::uint16_t>{2000});
  // After the logon the password is wiped and the hook removed, so no later dialog is filled by
  // mistake.
  EXPECT_EQ(StoredCredentials::Process().password.view(), u"");
  EXPECT_EQ(StoredCredentials::Process().hook, 0u);
}

TEST_F(HandOverTest, ARefusedPasswordGoesOnceAndOurDialogShowsAgain) {
  // Two steps lead here: the hand-over cancels the system dialog after the refusal, then our
  // dialog shows again, which is the second 2000, and takes the queued Cancel.
  EXPECT_EQ(RunLogon(u"wrong"), wlx::kWlxSasActionNone);
  EXPECT_EQ(system_dialog.submits, 1);
  EXPECT_EQ(Winlogon().templates, (std::vector<std::uint16_t>{2000, 2000}));
  EXPECT_EQ(StoredCredentials::Process().userName, u"");
}

}  // namespace
}  // namespace torven::gina
