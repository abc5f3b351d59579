// Call-window-procedure hooks, what a dialog hears as it is shown and
// closed, and global atoms.
#include <gtest/gtest.h>

#include <vector>

#include "platform/last_error.h"
#include "platform/ui/dialog.h"
#include "platform/ui/global_atoms.h"
#include "platform/ui/hooks.h"
#include "platform/ui/ui_driver.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/test_dialogs.h"

namespace torven::platform::ui {
namespace {

// Lies above kWmUser, so the messages a window gets in its ordinary life are not mistaken for it
// and stay out of `seen_`.
constexpr std::uint32_t kProbe = kWmUser + 7;

// Equality of all three fields lets a test compare whole lists, which checks the order, the number
// and the parameter of the deliveries at once.
struct Seen {
  std::string who;
  std::uint32_t message;
  WParam wparam;
  bool operator==(const Seen&) const = default;
};

class HookTest : public ::testing::Test {
 protected:
  // The fixture holds one window at a time: a second call would destroy the first. Only the probe
  // is noted.
  WindowHandle MakeWindow() {
    WindowSpec spec;
    spec.class_name = u"Hooked";
    spec.style = kWsPopup;
    window_ = OwnedWindow(*CreateWindow(spec, [this](WindowHandle, std::uint32_t message, WParam wparam, LParam) {
      if (message == kProbe) seen_.push_back({"window", message, wparam});
      return LResult{0};
    }));
    return window_.Get();
  }

  // A hook that notes the probe and may change the record it was given.
  HookHandle Install(std::string name, bool pass_on, WParam rewrite = 0) {
    // The hook needs its own handle to call the next one, but the handle exists only after the
    // hook is installed. Both sides share this cell, which is filled when SetWindowsHookEx
    // returns.
    auto hook = std::make_shared<HookHandle>(0);
    *hook = *SetWindowsHookEx(
        kWhCallWndProc,
        [this, name, pass_on, rewrite, hook](int code, WParam wparam, LParam lparam) -> LResult {
          // lparam is the address of the record. The cast keeps it writable, which the rewriting
          // hook relies on.
          auto* record = reinterpret_cast<CallWndProcRecord*>(lparam);
          if (record->message == kProbe) {
            EXPECT_EQ(code, kHcAction);
            EXPECT_EQ(wparam, 1u) << "sent by this thread";
            // Noted before the rewrite, so the list shows what this hook was given and not what it
            // leaves for the next.
            seen_.push_back({name, record->message, record->wParam});
            // 0 stands for no change, so a hook cannot be asked to rewrite the parameter to 0.
            if (rewrite != 0) record->wParam = rewrite;
          }
          // Without this call the hooks installed earlier hear nothing of the message.
          return pass_on ? CallNextHookEx(*hook, code, wparam, lparam) : 0;
        },
        0);
    return *hook;
  }

  OwnedWindow window_;
  std::vector<Seen> seen_;
};

TEST_F(HookTest, HooksSeeSentMessagesNewestFirstAndTheWindowGetsTheMessageUnchanged) {
  const WindowHandle window = MakeWindow();
  const HookHandle older = Install("older", true);
  const HookHandle newer = Install("newer", true, 99);
  SendMessage(window, kProbe, 5, 0);
  // The newer hook gets 5 and writes 99, the older one gets the 99, and the window still gets 5:
  // the hooks share one record, but the delivery does not read it back.
  EXPECT_EQ(seen_, (std::vector<Seen>{{"newer", kProbe, 5}, {"older", kProbe, 99}, {"window", kProbe, 5}}));

  seen_.clear();
  EXPECT_TRUE(UnhookWindowsHookEx(newer));
  // A handle can be removed once; the second try reports failure.
  EXPECT_FALSE(UnhookWindowsHookEx(newer));
  (void)PostMessage(window, kProbe, 6, 0);
  DispatchMessage(*PeekMessage());
  // The older hook is still installed here, so it would have noted the 6 if posted messages passed
  // through the chain.
  EXPECT_EQ(seen_, (std::vector<Seen>{{"window", kProbe, 6}})) << "posted messages pass no call-window hook";
  EXPECT_TRUE(UnhookWindowsHookEx(older));
}

TEST_F(HookTest, AHookThatDoesNotPassOnEndsTheChainButNotTheDelivery) {
  const WindowHandle window = MakeWindow();
  const HookHandle older = Install("older", true);
  const HookHandle newer = Install("newer", false);
  SendMessage(window, kProbe, 1, 0);
  // The older hook is installed but missing from the list, while the window gets its message all
  // the same.
  EXPECT_EQ(seen_, (std::vector<Seen>{{"newer", kProbe, 1}, {"window", kProbe, 1}}));
  // The hooks refer to the fixture, so each test removes its own before the fixture goes.
  UnhookWindowsHookEx(newer);
  UnhookWindowsHookEx(older);
}

TEST_F(HookTest, OnlyCallWindowProcedureHooksOnThreadsWithQueues) {
  const HookProcedure procedure = [](int, WParam, LParam) { return LResult{0}; };
  // Each call has one wrong argument: a kind other than kWhCallWndProc, an empty procedure, and a
  // thread id that belongs to no thread with a queue.
  EXPECT_EQ(SetWindowsHookEx(2, procedure, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(SetWindowsHookEx(kWhCallWndProc, {}, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(SetWindowsHookEx(kWhCallWndProc, procedure, 0x7FFFFFF0).error(), kErrorInvalidThreadId);
}

TEST(DialogActivationTest, ADialogHearsActivateShowAndActivateAppWhenShownAndDeactivateWhenClosed) {
  std::vector<std::pair<std::uint32_t, WParam>> heard;
  const HookHandle hook = *SetWindowsHookEx(
      kWhCallWndProc,
      [&](int, WParam, LParam lparam) -> LResult {
        const auto* record = reinterpret_cast<const CallWndProcRecord*>(lparam);
        if (record->message == kWmActivate || record->message == kWmShowWindow || record->message == kWmActivateApp) {
          heard.emplace_back(record->message, record->wParam);
          // The dialog is given no procedure, so the hook ends it. It waits for kWmActivateApp,
          // the last of the three messages of showing, so that the list holds them all before the
          // deactivation.
          if (record->message == kWmActivateApp) (void)EndDialog(record->hwnd, 5);
        }
        return 0;
      },
      0);
  EXPECT_EQ(DialogBoxParam(testing::TestResources(), testing::kTestDialog, 0, {}, 0), 5);
  // The hook writes to `heard`, a local of this test, and must be gone before that is.
  UnhookWindowsHookEx(hook);
  const std::vector<std::pair<std::uint32_t, WParam>> expected = {
      {kWmActivate, kWaActive}, {kWmShowWindow, 1}, {kWmActivateApp, 1}, {kWmActivate, kWaInactive}};
  EXPECT_EQ(heard, expected);
}

TEST(DialogActivationTest, AnOwnerOfTheSameThreadHearsItIsActiveAgainWhenTheDialogOverItCloses) {
  // Both windows write to one list, so the order of the messages between them is checked too.
  std::vector<std::pair<WindowHandle, WParam>> activations;
  WindowSpec spec;
  spec.class_name = u"Owner";
  spec.style = kWsPopup | kWsVisible;
  const OwnedWindow owner(*CreateWindow(spec, [&](WindowHandle window, std::uint32_t message, WParam wparam, LParam) {
    if (message == kWmActivate) activations.emplace_back(window, wparam);
    return LResult{0};
  }));
  WindowHandle dialog = 0;
  const LResult result = DialogBoxParam(
      testing::TestResources(), testing::kTestDialog, owner.Get(),
      [&](WindowHandle shown, std::uint32_t message, WParam wparam, LParam) -> LResult {
        if (message == kWmActivate) activations.emplace_back(shown, wparam);
        if (message == kWmCommand) return EndDialog(shown, CommandId(wparam)).ok() ? 1 : 0;
        if (message != kWmInitDialog) return 0;
        // Noted because the expected list is built after the dialog has gone. The close posted
        // next ends the dialog as soon as its loop runs.
        dialog = shown;
        (void)PostMessage(shown, kWmClose, 0, 0);
        return 1;
      },
      0);
  EXPECT_EQ(result, kIdCancel);
  // The owner hears nothing when the dialog opens over it; its only message is the activation
  // after the dialog's own deactivation.
  const std::vector<std::pair<WindowHandle, WParam>> expected = {
      {dialog, kWaActive}, {dialog, kWaInactive}, {owner.Get(), kWaActive}};
  EXPECT_EQ(activations, expected);
}

TEST(GlobalAtomTest, AnAtomIsCountedPerAddAndGoesAtTheLastDelete) {
  const Atom atom = GlobalAddAtom(u"HOT_KEY_DIALOG_ATOM");
  // Atoms made from strings start at 0xC000; lower values are integer atoms.
  ASSERT_GE(atom, 0xC000);
  // Names match without regard to case, so this returns the same atom and raises its count to 2.
  EXPECT_EQ(GlobalAddAtom(u"hot_key_dialog_atom"), atom);
  EXPECT_EQ(GlobalFindAtom(u"Hot_Key_Dialog_Atom"), atom);
  EXPECT_NE(GlobalAddAtom(u"OTHER"), atom);
  // The count goes from 2 to 1 and the name is still found; the second delete takes it to 0 and
  // the name is gone.
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtom(u"HOT_KEY_DIALOG_ATOM"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtom(u"HOT_KEY_DIALOG_ATOM"), 0);
  // GlobalDeleteAtom reports failure by returning the atom itself, and success by 0.
  EXPECT_EQ(GlobalDeleteAtom(atom), atom) << "no such atom";
  EXPECT_EQ(GlobalAddAtom(u""), 0);
  EXPECT_EQ(LastWin32Error(), kErrorInvalidParameter);
  // The table is global and would otherwise carry this name into later tests.
  GlobalDeleteAtom(GlobalFindAtom(u"OTHER"));
}

}  // namespace
}  // namespace torven::platform::ui
