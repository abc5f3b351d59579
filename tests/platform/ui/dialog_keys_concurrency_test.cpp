// A person's keys reaching a modal dialog that runs on its own thread: its
// accelerator table, Escape and Enter, from the dialog itself or from the
// pages inside it, which pass their keys on.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/picture.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/session_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

// Sends keys to modal dialogs that run on another thread or in another process and checks which
// result ends them. GateResources supplies the templates and the accelerator table, and
// GateProcedure puts the pages in the gate and turns commands into results. Keys go to whatever is
// in the foreground, so a case aims at a window with PressKeysIn or brings one forward before
// PressKeys.
constexpr std::uint32_t kGateDialog = 950;
constexpr std::uint32_t kNamePage = 951;
constexpr std::uint32_t kFingerPage = 952;
constexpr std::uint32_t kQuestionBox = 953;
constexpr std::uint32_t kGateKeys = 164;
constexpr std::uint32_t kStartButton = 1078;
constexpr std::uint32_t kExitButton = 1079;
constexpr std::uint32_t kNameEdit = 1081;
constexpr std::uint32_t kPromptText = 1082;
constexpr std::uint32_t kEmergencyCommand = 32853;
// Differs from kEmergencyCommand, so a result of 61441 shows that the procedure's own branch ran
// and not just that some command id was passed through.
constexpr LResult kEmergencyResult = 61441;
constexpr std::uint32_t kCtrlAlt = kModControl | kModAlt;

// A gate like the administration program's: a start button (the default)
// and an exit button, and two pages on it, one with a name edit and one
// with a prompt.
const ResourceSet& GateResources() {
  // Built once, on first use, and kept for the whole process, so the reference stays good for
  // dialogs on any thread. The language makes this first-time setup safe when two threads arrive
  // together.
  static const ResourceSet resources([] {
    ResourceSet::Contents contents;
    // The name page is visible from the start, but the finger page lacks kWsVisible and stays
    // hidden until a test shows it. The gate has no button with kIdCancel, yet Escape still sends
    // that id as a command.
    contents.dialogs = {
        DialogTemplate{kGateDialog,
                       u"ユーザー管理",
                       kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
                       0,
                       {0, 0, 400, 300},
                       {
                           {std::u16string(kButtonClass), u"開始", kStartButton, kWsVisible | kBsDefPushButton, {200, 250, 290, 275}, 0},
                           {std::u16string(kButtonClass), u"終了", kExitButton, kWsVisible, {300, 250, 390, 275}, 0},
                       }},
        DialogTemplate{kNamePage,
                       u"",
                       kWsChild | kWsVisible,
                       0,
                       {10, 40, 390, 240},
                       {{std::u16string(kEditClass), u"", kNameEdit, kWsVisible | kWsTabStop, {10, 10, 200, 30}, 0}}},
        DialogTemplate{kFingerPage,
                       u"",
                       kWsChild,
                       0,
                       {10, 40, 390, 240},
                       {{std::u16string(kStaticClass), u"指を置いてください。", kPromptText, kWsVisible, {10, 10, 300, 30}, 0}}},
        DialogTemplate{kQuestionBox,
                       u"確認",
                       kWsPopup | kWsCaption | kDsModalFrame,
                       0,
                       {50, 50, 250, 150},
                       {
                           {std::u16string(kButtonClass), u"OK", kIdOk, kWsVisible | kBsDefPushButton, {10, 60, 90, 85}, 0},
                           {std::u16string(kButtonClass), u"キャンセル", kIdCancel, kWsVisible, {100, 60, 180, 85}, 0},
                       }},
    };
    // The entry names the key Q together with both Ctrl and Alt. Ctrl+Q alone, or the chord with
    // Shift added, does not match it.
    contents.accelerators[kGateKeys] = {{kFVirtKey | kFNoInvert | kFControl | kFAlt, 'Q', kEmergencyCommand}};
    return contents;
  }());
  return resources;
}

// Makes its pages and loads its keys when prepared; ends with the command
// a button or key gave (the accelerator's command as its own result).
LResult GateProcedure(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  switch (message) {
    case kWmInitDialog:
      // The steps run in order and stop at the first failure. That ends the gate with -2, which no
      // case expects, so a failed start cannot pass for a key's result.
      if (!CreateDialogParam(GateResources(), kNamePage, dialog, {}, 0).ok() ||
          !CreateDialogParam(GateResources(), kFingerPage, dialog, {}, 0).ok() ||
          !SetDialogAccelerators(dialog, *GateResources().LoadAccelerators(kGateKeys)).ok()) {
        (void)EndDialog(dialog, -2);
      }
      return 1;
    // Buttons, Enter, Escape and the accelerator all arrive here as commands, told apart by id
    // alone. The start button's 1078 is returned as it is, while the accelerator's 32853 becomes
    // 61441.
    case kWmCommand:
      (void)EndDialog(dialog, CommandId(wparam) == kEmergencyCommand ? kEmergencyResult : CommandId(wparam));
      return 1;
    default:
      return 0;
  }
}

class DialogKeysTest : public ::testing::Test {
 protected:
  static LResult ShowGate() { return DialogBoxParam(GateResources(), kGateDialog, 0, GateProcedure, 0); }

  // The dialog's result once a key should have ended it: a dialog still
  // there is ended with kStillRunning, so a key that missed fails the case
  // rather than hanging it.
  static constexpr LResult kStillRunning = -1;
  // Call this straight after the press: it relies on the key having been handled by the time the
  // press returns, or a slow dialog would be ended with -1. If the dialog ends by itself between
  // the check and EndDialog, its first result still holds.
  static LResult Ended(DialogThread& thread, WindowHandle dialog) {
    if (IsWindow(dialog)) (void)EndDialog(dialog, kStillRunning);
    return thread.Result();
  }

  // The page holding control `id`.
  static WindowHandle PageWith(WindowHandle dialog, std::uint32_t id) {
    // The gate's buttons are children as well as its pages. They hold no control with this id, so
    // the search passes over them, and it gives 0 if no page has it.
    for (const WindowHandle page : ChildWindows(dialog)) {
      if (FindControl(page, id) != 0) return page;
    }
    return 0;
  }

  const ::torven::testing::ScopedMachineRoot root_;  // the foreground is the session's
  FakeClock clock_;
};

TEST_F(DialogKeysTest, TheAcceleratorAndTheDialogKeysWorkFromEitherPageAndTheDialogItself) {
  enum class Aim { kNameEdit, kFingerPage, kDialog };
  struct Case {
    Aim aim;
    std::uint32_t modifiers;
    std::uint32_t key;
    LResult result;
  };
  // Enter is expected to give 1078 from inside either page, because the default button belongs to
  // the gate and not to the page. The same goes for Escape and the chord, which a page has to hand
  // up to its parent.
  const Case cases[] = {
      {Aim::kNameEdit, kCtrlAlt, 'Q', kEmergencyResult},
      {Aim::kFingerPage, kCtrlAlt, 'Q', kEmergencyResult},
      {Aim::kDialog, kCtrlAlt, 'Q', kEmergencyResult},
      {Aim::kNameEdit, 0, kVkEscape, kIdCancel},
      {Aim::kFingerPage, 0, kVkEscape, kIdCancel},
      {Aim::kNameEdit, 0, kVkReturn, kStartButton},
      {Aim::kFingerPage, 0, kVkReturn, kStartButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    // A key that works ends the dialog, so each case needs a gate of its own.
    DialogThread thread(ShowGate);
    const WindowHandle dialog = thread.WaitForWindow();
    ASSERT_NE(dialog, 0u);
    const WindowHandle finger_page = PageWith(dialog, kPromptText);
    const WindowHandle edit = FindControl(PageWith(dialog, kNameEdit), kNameEdit);
    ASSERT_NE(finger_page, 0u);
    ASSERT_NE(edit, 0u);
    // The finger page is created hidden and has to be shown before keys can be aimed at it.
    ASSERT_TRUE(ShowWindow(finger_page, true).ok());
    const WindowHandle aimed = c.aim == Aim::kNameEdit ? edit : c.aim == Aim::kFingerPage ? finger_page : dialog;
    const Status pressed = PressKeysIn(aimed, c.modifiers, c.key);
    ASSERT_TRUE(pressed.ok()) << pressed.error();
    EXPECT_EQ(Ended(thread, dialog), c.result);
  }
}

TEST_F(DialogKeysTest, KeysTypeIntoThePageEditAndOtherKeysLeaveTheDialogRunning) {
  DialogThread thread(ShowGate);
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle edit = FindControl(PageWith(dialog, kNameEdit), kNameEdit);
  // Keys are given as key codes, so 'B' types a capital only because Shift is down. The O and B
  // that follow have no modifier and type "ob", which makes "Bob".
  ASSERT_TRUE(PressKeysIn(edit, kModShift, 'B').ok());
  // PressKeys names no window. The keys still reach the edit because PressKeysIn left it as the
  // target.
  for (const std::uint32_t key : {'O', 'B'}) ASSERT_TRUE(PressKeys(0, key).ok());
  ASSERT_TRUE(PressKeys(kModControl, 'Q').ok()) << "not the accelerator's chord";
  ASSERT_TRUE(PressKeys(kCtrlAlt | kModShift, 'Q').ok()) << "nor this";
  EXPECT_EQ(TextOf(edit), u"Bob");
  EXPECT_TRUE(IsShown(dialog));

  // A disabled default button leaves Enter without effect.
  ASSERT_TRUE(EnableWindow(FindControl(dialog, kStartButton), false).ok());
  ASSERT_TRUE(PressKeys(0, kVkReturn).ok());
  EXPECT_TRUE(IsShown(dialog));
  EXPECT_EQ(TextOf(edit), u"Bob") << "Enter typed nothing either";
  // The gate still answers Escape, so the keys before it were ignored and did not leave it stuck.
  ASSERT_TRUE(PressKeys(0, kVkEscape).ok());
  EXPECT_EQ(Ended(thread, dialog), kIdCancel);
}

TEST_F(DialogKeysTest, AHotKeyOfAnotherThreadTakesTheChordFromTheDialog) {
  // The holder window is made on the test's thread, so the hot key message lands in this thread's
  // queue, where PeekMessage below finds it.
  auto holder = CreateWindow(WindowSpec{u"HotKeyHolder", u"", 0, 0, {}, 0, 0, 0});
  ASSERT_TRUE(holder.ok());
  OwnedWindow held(*holder);
  ASSERT_TRUE(RegisterHotKey(held.Get(), 1, kCtrlAlt, 'Q').ok());

  DialogThread thread(ShowGate);
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(SetForegroundWindow(dialog));
  ASSERT_TRUE(PressKeys(kCtrlAlt, 'Q').ok());
  const std::optional<Message> hot_key = PeekMessage();
  ASSERT_TRUE(hot_key.has_value());
  EXPECT_EQ(hot_key->message, kWmHotKey);
  // Without this wait the check below could run before the dialog's thread had handled a chord
  // that reached it by mistake.
  ASSERT_TRUE(thread.Settle());
  EXPECT_TRUE(IsShown(dialog));

  // With the hot key gone, the same chord reaches the gate and its accelerator ends it with 61441.
  ASSERT_TRUE(UnregisterHotKey(held.Get(), 1).ok());
  ASSERT_TRUE(PressKeys(kCtrlAlt, 'Q').ok());
  EXPECT_EQ(Ended(thread, dialog), kEmergencyResult);
}

TEST_F(DialogKeysTest, ABoxShownFromTheDialogInFrontTakesTheKeysAndGivesThemBack) {
  // Filled on the dialog's thread and read only after Ended has waited for the result, so it needs
  // no lock. It is declared before the thread so that it outlives it.
  std::vector<LResult> answers;
  DialogThread thread([&answers] {
    return DialogBoxParam(GateResources(), kGateDialog, 0,
                          [&answers](WindowHandle gate, std::uint32_t message, WParam wparam, LParam) -> LResult {
                            // Initialisation is not handled here, so this gate has neither pages
                            // nor accelerators, only its two buttons.
                            if (message != kWmCommand) return 0;
                            if (CommandId(wparam) == kStartButton) {
                              // This call returns only when the box closes, so the answer is
                              // stored then and the gate's procedure stays inside its command
                              // until that time.
                              answers.push_back(DialogBoxParam(
                                  GateResources(), kQuestionBox, gate,
                                  [](WindowHandle box, std::uint32_t asked, WParam command, LParam) -> LResult {
                                    if (asked == kWmCommand) (void)EndDialog(box, CommandId(command));
                                    return asked == kWmCommand ? 1 : 0;
                                  },
                                  0));
                            } else {
                              (void)EndDialog(gate, CommandId(wparam));
                            }
                            return 1;
                          },
                          0);
  });
  const WindowHandle gate = thread.WaitForWindow();
  ASSERT_NE(gate, 0u);
  ASSERT_TRUE(SetForegroundWindow(gate));

  ASSERT_TRUE(PressKeys(0, kVkReturn).ok()) << "the start button opens the box";
  // WaitForWindow gave the gate, so the box it opened is found as the new foreground window.
  const WindowHandle box = GetForegroundWindow();
  ASSERT_NE(box, gate);
  EXPECT_EQ(TextOf(box), u"確認");
  ASSERT_TRUE(PressKeys(0, kVkEscape).ok()) << "the box's, not the gate's";
  EXPECT_EQ(GetForegroundWindow(), gate);
  ASSERT_TRUE(PressKeys(0, kVkReturn).ok());
  // The Enter before this one opens a second box from the gate, and this one presses that box's
  // default button, OK. With the earlier Escape, the answers become kIdCancel and then kIdOk.
  ASSERT_TRUE(PressKeys(0, kVkReturn).ok());
  EXPECT_EQ(GetForegroundWindow(), gate);
  ASSERT_TRUE(PressKeys(0, kVkEscape).ok());
  EXPECT_EQ(Ended(thread, gate), kIdCancel);
  EXPECT_EQ(answers, (std::vector<LResult>{kIdCancel, kIdOk}));
}

TEST_F(DialogKeysTest, AMessageBoxTakesEscapeOnlyWhenItCanBeCancelledAndEnterForItsDefault) {
  struct Case {
    std::uint32_t type;
    std::uint32_t key;
    std::optional<LResult> result;  // none: the box stays
  };
  // A box with only OK takes Escape as OK, and one with Cancel takes it as Cancel. A Yes/No box
  // has no way to cancel, so Escape leaves it open. Enter picks the first button unless
  // kMbDefButton2 moves the default to the second.
  const Case cases[] = {
      {kMbOk, kVkEscape, kIdOk},
      {kMbOkCancel, kVkEscape, kIdCancel},
      {kMbYesNo, kVkEscape, std::nullopt},
      {kMbYesNo, kVkReturn, kIdYes},
      {kMbYesNo | kMbDefButton2, kVkReturn, kIdNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    DialogThread thread([&c] { return MessageBox(0, u"続けますか。", u"確認", c.type); });
    const WindowHandle box = thread.WaitForWindow();
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(SetForegroundWindow(box));
    ASSERT_TRUE(PressKeys(0, c.key).ok());
    if (c.result) {
      EXPECT_EQ(Ended(thread, box), *c.result);
      continue;
    }
    EXPECT_TRUE(IsShown(box));
    // The box that ignored Escape must still be ended, and Enter does it with Yes, which also
    // shows that it was still taking keys.
    ASSERT_TRUE(PressKeys(0, kVkReturn).ok());
    EXPECT_EQ(Ended(thread, box), kIdYes);
  }
}

// Forks before the process joins the desktop (a child may start no thread
// when forked beside one).
class OtherProcessKeysTest : public ::torven::testing::MachineRootTest {
 protected:
  void SetUp() override { LeaveSessionDesktop(); }
};

TEST_F(OtherProcessKeysTest, ChordsReachTheDialogInFrontWhenAnotherProcessShowsIt) {
  ::torven::testing::ChildProcess child([](::torven::testing::Link&) {
    // Runs in the child process. The parent sees only the exit code, so the comparison is made
    // here: 0 for the accelerator's result, 1 for any other end.
    return DialogBoxParam(GateResources(), kGateDialog, 0, GateProcedure, 0) == kEmergencyResult ? 0 : 1;
  });
  // The gate's handle exists only in the other process, so the parent finds the window by its
  // title.
  const WindowHandle gate = WaitForTopLevelWindow([](const WindowInfo& info) { return info.text == u"ユーザー管理"; });
  ASSERT_NE(gate, 0u);
  ASSERT_TRUE(SetForegroundWindow(gate));
  // The modifiers cross as messages of their own, so the other process
  // knows which are down when the key arrives.
  ASSERT_TRUE(PressKeys(kModControl, 'Q').ok());
  ASSERT_TRUE(PressKeys(kCtrlAlt, 'Q').ok());
  EXPECT_EQ(child.Join(), 0) << "ended by the accelerator's command, not another";
}

TEST(ChildDialogTest, APageIsMadeInItsParentOrRefused) {
  auto made = CreateWindow(WindowSpec{u"PageHolder", u"", kWsPopup, 0, {100, 100, 500, 400}, 0, 0, 0});
  ASSERT_TRUE(made.ok());
  OwnedWindow parent(*made);
  const Result<WindowHandle> page = CreateDialogParam(GateResources(), kNamePage, parent.Get(), {}, 0);
  ASSERT_TRUE(page.ok());
  const auto info = GetWindowInfo(*page);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent, parent.Get());
  // The parent stands at 100,100, yet the page reports the 10,40 of its template. A child's
  // rectangle is counted from its parent and not from the screen.
  EXPECT_EQ(info->rect, (Rect{10, 40, 390, 240})) << "in the parent's client area";
  EXPECT_TRUE(info->Visible());
  EXPECT_NE(FindControl(*page, kNameEdit), 0u);
  // Its template lacks kWsVisible, so the page is made but not shown.
  EXPECT_FALSE(GetWindowInfo(*CreateDialogParam(GateResources(), kFingerPage, parent.Get(), {}, 0))->Visible());

  // The three refusals have different errors: a template that GateResources does not hold, a
  // parent handle that names no window, and no parent at all, which a child page cannot do
  // without.
  EXPECT_EQ(CreateDialogParam(GateResources(), 999, parent.Get(), {}, 0).error(), kErrorResourceNotFound);
  EXPECT_EQ(CreateDialogParam(GateResources(), kNamePage, parent.Get() + 100000, {}, 0).error(),
            kErrorInvalidWindowHandle);
  EXPECT_EQ(CreateDialogParam(GateResources(), kNamePage, 0, {}, 0).error(), kErrorInvalidParameter);
  // Assigning an empty OwnedWindow destroys the window held until now, and its child page with it.
  // The test holds only a plain handle to the page and never destroys it itself.
  parent = OwnedWindow();
  EXPECT_FALSE(IsWindow(*page)) << "a page goes with its parent";
}

}  // namespace
}  // namespace torven::platform::ui
