// A drop-down list filled by another thread while its dialog runs, and a
// hook set from another thread on the dialog's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/hooks.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_driver.h"

namespace torven::platform::ui {
namespace {

constexpr std::uint32_t kListDialog = 950;
constexpr std::uint32_t kList = 1002;

// Built on the first call and kept until the process ends, so the dialog thread can use the
// reference without owning it.
const ResourceSet& ListResources() {
  static const ResourceSet resources(ResourceSet::Contents{
      {DialogTemplate{kListDialog,
                      u"ログオン先",
                      kWsPopup | kWsCaption,
                      0,
                      {0, 0, 300, 120},
                      {{std::u16string(kComboBoxClass), u"", kList, kWsVisible | kCbsDropDownList, {10, 10, 200, 30}, 0},
                       {std::u16string(kButtonClass), u"OK", kIdOk, kWsVisible, {10, 60, 80, 80}, 0}}}},
      {},
      {},
  });
  return resources;
}

// Returns 1 when OK was pressed and the dialog could be ended, 0 for everything else.
LResult EndOnOk(WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) {
  if (message == kWmCommand && CommandId(wparam) == kIdOk) return EndDialog(dialog, kIdOk).ok() ? 1 : 0;
  return 0;
}

TEST(ControlsConcurrencyTest, AnotherThreadFillsAndSelectsInTheListWhileTheDialogRuns) {
  DialogThread thread([] { return DialogBoxParam(ListResources(), kListDialog, 0, EndOnOk, 0); });
  const WindowHandle dialog = thread.WaitForWindow();
  ASSERT_NE(dialog, 0u);
  const WindowHandle list = FindControl(dialog, kList);

  std::atomic<int> hooked_list_messages{0};
  const HookHandle hook = *SetWindowsHookEx(
      kWhCallWndProc,
      [&](int, WParam wparam, LParam lparam) -> LResult {
        // For this hook lparam carries a pointer to the message record, and a wparam of 0 marks a
        // message sent by another thread.
        const auto* record = reinterpret_cast<const CallWndProcRecord*>(lparam);
        // The counter is atomic because the hook runs on the dialog's thread while the test thread
        // reads it.
        if (record->hwnd == list && wparam == 0) ++hooked_list_messages;
        return 0;
      },
      thread.ThreadId());

  std::thread filler([list] {
    SendMessage(list, kCbResetContent, 0, 0);
    for (const char16_t* name : {u"PC01 (このコンピュータ)", u"CORP", u"LAB"}) {
      SendMessage(list, kCbAddString, 0, reinterpret_cast<LParam>(name));
    }
    // A start of -1 searches from the first item, and "lab" matches "LAB" because case is ignored.
    SendMessage(list, kCbSelectString, static_cast<WParam>(-1), reinterpret_cast<LParam>(u"lab"));
  });
  // Meanwhile a person reads the list as it is.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(ListOf(list).has_value());
  // The final checks need all of the filler's messages handled, so they come after the join.
  filler.join();

  EXPECT_EQ(ListOf(list)->items.size(), 3u);
  EXPECT_EQ(TextOf(list), u"LAB");
  // One reset, three additions and one selection make 5; the 50 reads through ListOf add nothing.
  EXPECT_EQ(hooked_list_messages.load(), 5) << "each message came through the dialog's thread";
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // Pressing OK reaches EndOnOk as a command, which ends the dialog and lets its thread deliver
  // kIdOk as the result.
  ASSERT_TRUE(Press(FindControl(dialog, kIdOk)).ok());
  EXPECT_EQ(thread.Result(), kIdOk);
}

}  // namespace
}  // namespace torven::platform::ui
