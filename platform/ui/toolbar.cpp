// The toolbar's procedure and state.
#include "platform/ui/toolbar.h"

#include <algorithm>
#include <functional>

#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// ToolbarProcedure sorts the messages to small handlers that work on the state in the window's
// record: changes go through ChangeToolbar, whose callback edits that state in place, and reads
// take a copy through ToolbarOf. Clicking and pointing come as two registered messages; their
// handlers check the button, move the pointer and then send to the parent, outside the table
// callbacks. A handler's copy does not follow changes made after it was taken.
bool ChangeToolbar(WindowHandle toolbar, const std::function<void(ToolbarInfo&)>& change) {
  return WindowTable::Get().Change(toolbar, [&](WindowRecord& record) { change(record.control.toolbar); });
}

int Low(LParam lparam) { return static_cast<int>(lparam & 0xFFFF); }
// Both words are read without a sign, so a height of -1 packed by MakeSizeLParam comes back as
// 65535.
int High(LParam lparam) { return static_cast<int>((lparam >> 16) & 0xFFFF); }

// Changes the state of the button of command `command`; false for none.
bool ChangeState(WindowHandle toolbar, WParam command, const std::function<void(std::uint8_t&)>& change) {
  // Set inside the callback because ChangeToolbar's own result cannot tell whether a button
  // matched.
  bool found = false;
  ChangeToolbar(toolbar, [&](ToolbarInfo& state) {
    for (ToolbarButtonInfo& button : state.buttons) {
      // Separators are passed over even when their command is the same, and only the first match
      // changes.
      if ((button.style & kTbStyleSep) != 0 || button.command != static_cast<int>(command)) continue;
      change(button.state);
      found = true;
      return;
    }
  });
  return found;
}

LResult SetFlag(WindowHandle toolbar, WParam command, std::uint8_t flag, bool on) {
  return ChangeState(toolbar, command, [&](std::uint8_t& state) {
           // The other bits stay: with flag 0x04 off, state 0x14 becomes 0x10. The cast is needed
           // because the bit operators give an int.
           state = static_cast<std::uint8_t>(on ? state | flag : state & ~flag);
         })
             ? 1
             : 0;
}

std::optional<ToolbarButtonInfo> ButtonOf(WindowHandle toolbar, WParam command) {
  const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
  if (!state) return std::nullopt;
  for (const ToolbarButtonInfo& button : state->buttons) {
    if ((button.style & kTbStyleSep) == 0 && button.command == static_cast<int>(command)) return button;
  }
  return std::nullopt;
}

// TB_ADDBITMAP: the toolbar keeps one strip, its picture.
LResult AddBitmap(WindowHandle toolbar, const ToolbarAddBitmap* added) {
  // A toolbar that already has a picture refuses here, before anything is loaded, so the first
  // strip stays.
  if (added == nullptr || added->hInst == nullptr || ControlImage(toolbar)) return -1;
  auto strip = added->hInst->LoadBitmap(static_cast<std::uint32_t>(added->nID));
  if (!strip) return -1;
  return SetControlImage(toolbar, std::move(strip)) ? 0 : -1;
}

// The caller's array must hold at least `count` entries. They go behind the existing buttons,
// whose indexes therefore stay the same; dwData and iString are not kept.
LResult AddButtons(WindowHandle toolbar, std::size_t count, const ToolbarButton* buttons) {
  if (buttons == nullptr) return 0;
  return ChangeToolbar(toolbar, [&](ToolbarInfo& state) {
           for (std::size_t at = 0; at < count; ++at) {
             const ToolbarButton& button = buttons[at];
             state.buttons.push_back({button.iBitmap, button.idCommand, button.fsState, button.fsStyle});
           }
         })
             ? 1
             : 0;
}

// TB_AUTOSIZE: along the top of the parent's client area, one row high.
LResult AutoSize(WindowHandle toolbar) {
  const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
  const auto info = GetWindowInfo(toolbar);
  const auto client = info ? GetClientRect(info->parent) : std::nullopt;
  // The parent's client width sets the width. With the default button height of 22 the bar becomes
  // 22 + 2 * 2 = 26 high.
  if (!state || !client) return 0;
  (void)SetWindowPos(toolbar, kHwndTop, 0, 0, client->Width(), state->button_height + 2 * kToolbarMargin,
                     kSwpNoZOrder);
  return 1;
}

// The pointer moves onto the button's middle.
void PointAt(WindowHandle toolbar, WParam command) {
  const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
  if (!state) return;
  for (std::size_t at = 0; at < state->buttons.size(); ++at) {
    if (state->buttons[at].command != static_cast<int>(command)) continue;
    // With the default sizes and no separators, button 1 starts at 2 + 24 = 26, so its middle is x
    // 26 + 12 = 38, y 2 + 11 = 13.
    Point middle{ToolbarButtonLeft(*state, at) + state->button_width / 2, kToolbarMargin + state->button_height / 2};
    // ClientToScreen turns the point into screen coordinates in place, which SetCursorPos needs;
    // if it fails the pointer stays where it is.
    if (ClientToScreen(toolbar, middle)) (void)SetCursorPos(middle.x, middle.y);
    return;
  }
}

// A person's click on a button that can be clicked: the owner hears it.
LResult Clicked(WindowHandle toolbar, WParam command) {
  const std::optional<ToolbarButtonInfo> button = ButtonOf(toolbar, command);
  const auto info = GetWindowInfo(toolbar);
  // Refused before the pointer moves, so a click on a disabled button leaves no trace and the
  // owner hears nothing.
  if (!button || !info || !ToolbarButtonClickable(button->state)) return 0;
  PointAt(toolbar, command);
  (void)SendMessage(info->parent, kWmCommand, MakeCommandWParam(static_cast<std::uint32_t>(command), 0),
                    static_cast<LParam>(toolbar));
  return 1;
}

// A person points at a button: its tip is asked of the owner and shows.
LResult Pointed(WindowHandle toolbar, WParam command) {
  const auto info = GetWindowInfo(toolbar);
  // The button's state is not asked about, so a disabled button can still show its tip.
  if (!ButtonOf(toolbar, command) || !info || (info->style & kTbStyleToolTips) == 0) return 0;
  PointAt(toolbar, command);
  NotifyToolTipDispInfo ask;
  ask.hdr.hwndFrom = toolbar;
  ask.hdr.idFrom = command;
  ask.hdr.code = kTtnGetDispInfoW;
  // Starts at the record's own buffer, so an owner that only fills szText need not touch the
  // pointer; the comparison after the call tells which way it answered. The record lives on this
  // stack, so the owner may use it only while it handles the message.
  ask.lpszText = ask.szText;
  (void)SendMessage(info->parent, kWmNotify, command, reinterpret_cast<LParam>(&ask));
  constexpr std::size_t kMostTip = 1024;  // an owner's own text is read no further
  std::u16string tip;
  if (ask.lpszText == ask.szText) {
    // The search stops at the end of the array, so a text that fills all 80 units without a
    // terminator is still taken whole.
    tip.assign(ask.szText, std::find(std::begin(ask.szText), std::end(ask.szText), u'\0'));
  } else if (ask.lpszText != nullptr) {
    const std::u16string_view given(ask.lpszText);
    tip = given.substr(0, kMostTip);
  }
  // Stored only after the owner has answered. A null lpszText leaves the tip empty, yet the
  // command is still recorded.
  return ChangeToolbar(toolbar, [&](ToolbarInfo& state) {
           state.tip_command = static_cast<int>(command);
           state.tip = std::move(tip);
         })
             ? 1
             : 0;
}

}  // namespace

bool ToolbarButtonClickable(std::uint8_t state) {
  // Checked and pressed play no part: 0x06 is clickable, while 0x14 (enabled and indeterminate) is
  // not.
  return (state & kTbStateEnabled) != 0 && (state & (kTbStateIndeterminate | kTbStateHidden)) == 0;
}

std::optional<ToolbarInfo> ToolbarOf(WindowHandle toolbar) {
  std::optional<ToolbarInfo> state;
  WindowTable::Get().Read(toolbar, [&](const WindowRecord& record) {
    // The class check keeps a window of another class from passing for a toolbar with default
    // sizes and no buttons.
    if (text::EqualsIgnoringAsciiCase(record.info.class_name, kToolbarClass)) state = record.control.toolbar;
  });
  return state;
}

int ToolbarButtonLeft(const ToolbarInfo& toolbar, std::size_t index) {
  int left = kToolbarMargin;
  // For a button, a separator and a button, index 2 lies at 2 + 24 + 8 = 34. An index past the end
  // gives the right edge of the row.
  for (std::size_t at = 0; at < index && at < toolbar.buttons.size(); ++at) {
    left += (toolbar.buttons[at].style & kTbStyleSep) != 0 ? kToolbarSeparatorWidth : toolbar.button_width;
  }
  return left;
}

std::uint32_t ToolbarClickMessage() {
  // Registered once, on first use; the same name gives the same number wherever it is registered.
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonClicksToolbarButton");
  return message;
}

std::uint32_t ToolbarPointMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonPointsAtToolbarButton");
  return message;
}

LResult ToolbarProcedure(WindowHandle toolbar, std::uint32_t message, WParam wparam, LParam lparam) {
  // These numbers are known only at run time, so they cannot be case labels and are compared ahead
  // of the switch.
  if (message == ToolbarClickMessage()) return Clicked(toolbar, wparam);
  if (message == ToolbarPointMessage()) return Pointed(toolbar, wparam);
  switch (message) {
    case kTbButtonStructSize:
      return 0;
    case kTbSetButtonSize:
    case kTbSetBitmapSize: {
      // One callback serves both messages; this picks which pair of fields takes the size.
      const bool buttons = message == kTbSetButtonSize;
      return ChangeToolbar(toolbar, [&](ToolbarInfo& state) {
               (buttons ? state.button_width : state.image_width) = Low(lparam);
               (buttons ? state.button_height : state.image_height) = High(lparam);
             })
                 ? 1
                 : 0;
    }
    case kTbAddBitmap:
      return AddBitmap(toolbar, reinterpret_cast<const ToolbarAddBitmap*>(lparam));
    case kTbAddButtonsW:
      return AddButtons(toolbar, wparam, reinterpret_cast<const ToolbarButton*>(lparam));
    case kTbButtonCount: {
      const std::optional<ToolbarInfo> state = ToolbarOf(toolbar);
      return state ? static_cast<LResult>(state->buttons.size()) : 0;
    }
    case kTbEnableButton:
      return SetFlag(toolbar, wparam, kTbStateEnabled, lparam != 0);
    case kTbIndeterminate:
      return SetFlag(toolbar, wparam, kTbStateIndeterminate, lparam != 0);
    case kTbSetState:
      // Replaces the whole state, unlike the flag messages above: bits not in the low byte of
      // lParam are dropped, and a state without kTbStateEnabled disables the button.
      return ChangeState(toolbar, wparam, [&](std::uint8_t& state) { state = static_cast<std::uint8_t>(lparam); }) ? 1
                                                                                                                  : 0;
    case kTbGetState: {
      const std::optional<ToolbarButtonInfo> button = ButtonOf(toolbar, wparam);
      // A state is 0 to 255, so -1 cannot be mistaken for one.
      return button ? button->state : -1;
    }
    case kTbAutoSize:
      return AutoSize(toolbar);
    default:
      return 0;
  }
}

}  // namespace torven::platform::ui
