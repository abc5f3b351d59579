// The toolbar ("ToolbarWindow32"): a row of buttons, each showing an image
// of a bitmap strip, and separators between them. Its owner (the parent)
// makes it with CreateWindow and fills it with the TB_* messages below; a
// click on a button that is enabled and not indeterminate sends the owner
// kWmCommand (wParam the button's command id, notification 0, lParam the
// toolbar). With kTbStyleToolTips the toolbar asks its owner for a button's
// tip as a person points at it (kTtnGetDispInfoW through kWmNotify, idFrom
// the command id): the owner fills szText, or points lpszText at its text.
//
// The buttons, their states and the tip shown are kept in the desktop's
// table (ToolbarOf), so any thread or process reads and draws them; the
// strip is the toolbar's picture (ControlImage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

class ResourceSet;

inline constexpr std::u16string_view kToolbarClass = u"ToolbarWindow32";

// Window style: tips (kTtnGetDispInfoW) are asked of the owner.
inline constexpr std::uint32_t kTbStyleToolTips = 0x0100;

// Button states (TBSTATE_*).
inline constexpr std::uint8_t kTbStateChecked = 0x01;
inline constexpr std::uint8_t kTbStatePressed = 0x02;
inline constexpr std::uint8_t kTbStateEnabled = 0x04;
inline constexpr std::uint8_t kTbStateHidden = 0x08;
inline constexpr std::uint8_t kTbStateIndeterminate = 0x10;  // shown greyed; cannot be clicked
// Button styles (TBSTYLE_*).
inline constexpr std::uint8_t kTbStyleButton = 0x00;
inline constexpr std::uint8_t kTbStyleSep = 0x01;

// TBBUTTON.
struct ToolbarButton {
  int iBitmap = 0;  // the image's index in the strip; a separator's width
  int idCommand = 0;
  std::uint8_t fsState = 0;
  std::uint8_t fsStyle = 0;
  std::uintptr_t dwData = 0;
  std::intptr_t iString = 0;
};

// TBADDBITMAP: the strip is bitmap `nID` of the set `hInst` points at.
struct ToolbarAddBitmap {
  const ResourceSet* hInst = nullptr;
  std::uintptr_t nID = 0;
};

// Messages. Sizes: lParam width in the low word, height above.
inline constexpr std::uint32_t kTbEnableButton = kWmUser + 1;     // wParam id, lParam true/false; 1, or 0
inline constexpr std::uint32_t kTbIndeterminate = kWmUser + 5;    // wParam id, lParam true/false; 1, or 0
inline constexpr std::uint32_t kTbSetState = kWmUser + 17;        // wParam id, lParam the state; 1, or 0
inline constexpr std::uint32_t kTbGetState = kWmUser + 18;        // wParam id; the state, or -1
// wParam image count, lParam ToolbarAddBitmap*: the toolbar's one strip
// (cut into images of the bitmap size); 0, or -1 for no such bitmap or a
// second strip.
inline constexpr std::uint32_t kTbAddBitmap = kWmUser + 19;
inline constexpr std::uint32_t kTbButtonCount = kWmUser + 24;
inline constexpr std::uint32_t kTbButtonStructSize = kWmUser + 30;  // accepted; the layout is ToolbarButton's
inline constexpr std::uint32_t kTbSetButtonSize = kWmUser + 31;
inline constexpr std::uint32_t kTbSetBitmapSize = kWmUser + 32;
inline constexpr std::uint32_t kTbAutoSize = kWmUser + 33;          // fits the toolbar's height to its buttons
inline constexpr std::uint32_t kTbAddButtonsW = kWmUser + 68;       // wParam count, lParam ToolbarButton*; 1, or 0
constexpr LParam MakeSizeLParam(int width, int height) {
  return static_cast<LParam>((static_cast<std::uint32_t>(width) & 0xFFFF) |
                             ((static_cast<std::uint32_t>(height) & 0xFFFF) << 16));
}

// TTN_GETDISPINFOW and its record (NMTTDISPINFOW).
inline constexpr std::uint32_t kTtnGetDispInfoW = static_cast<std::uint32_t>(-530);
struct NotifyToolTipDispInfo {
  NotifyHeader hdr;
  char16_t* lpszText = nullptr;  // szText, or a text of the owner's
  char16_t szText[80] = {};
  const void* hinst = nullptr;
  std::uint32_t uFlags = 0;
  LParam lParam = 0;
};

// A toolbar's state now.
struct ToolbarButtonInfo {
  int image = 0;
  int command = 0;
  std::uint8_t state = 0;
  std::uint8_t style = 0;
  bool operator==(const ToolbarButtonInfo&) const = default;
};
struct ToolbarInfo {
  int button_width = 24;
  int button_height = 22;
  int image_width = 16;
  int image_height = 15;
  std::vector<ToolbarButtonInfo> buttons;
  int tip_command = 0;    // the button whose tip shows; 0 for none
  std::u16string tip;     // its text, as the owner gave it
  bool operator==(const ToolbarInfo&) const = default;
};
// Nothing for no window (or no toolbar).
TORVEN_PLATFORM_API std::optional<ToolbarInfo> ToolbarOf(WindowHandle toolbar);
// Whether a person can click a button in `state`: enabled, neither
// indeterminate nor hidden.
TORVEN_PLATFORM_API bool ToolbarButtonClickable(std::uint8_t state);

// Where button `index` lies in the toolbar's client area (separators are
// kToolbarSeparatorWidth wide), and the toolbar's own margin.
inline constexpr int kToolbarMargin = 2;
inline constexpr int kToolbarSeparatorWidth = 8;
TORVEN_PLATFORM_API int ToolbarButtonLeft(const ToolbarInfo& toolbar, std::size_t index);

// The toolbar's procedure, for the class table.
LResult ToolbarProcedure(WindowHandle toolbar, std::uint32_t message, WParam wparam, LParam lparam);

// What a person does to a toolbar, as messages its procedure gets (the
// driver's PressToolbarButton and PointAtToolbarButton): wParam the command
// id; 1 when done, 0 for no such button or one that cannot be clicked.
std::uint32_t ToolbarClickMessage();
std::uint32_t ToolbarPointMessage();

}  // namespace torven::platform::ui
