// Controls that hold a list of items, each a text with a value: the
// drop-down list ("ComboBox" with kCbsDropDownList) and the tab control
// ("SysTabControl32"). Their items live in the desktop's table, so any
// thread may read them (ListOf) and send them the CB_* and TCM_* messages;
// the texts given by address are copied before the message returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/ui/window_messages.h"

namespace torven::platform::ui {

// ---- Drop-down lists ----
inline constexpr std::u16string_view kComboBoxClass = u"ComboBox";
inline constexpr std::uint32_t kCbsDropDownList = 0x0003;

// Messages: lParam a terminated text for the ones that take a text.
inline constexpr std::uint32_t kCbAddString = 0x0143;       // answers the new index
inline constexpr std::uint32_t kCbDeleteString = 0x0144;    // wParam index; answers the count left
inline constexpr std::uint32_t kCbGetCount = 0x0146;
inline constexpr std::uint32_t kCbGetCurSel = 0x0147;       // kCbErr for none
inline constexpr std::uint32_t kCbGetLbText = 0x0148;       // wParam index, lParam a big enough buffer; answers the length
inline constexpr std::uint32_t kCbGetLbTextLen = 0x0149;
inline constexpr std::uint32_t kCbInsertString = 0x014A;    // wParam index (-1: at the end)
inline constexpr std::uint32_t kCbResetContent = 0x014B;
inline constexpr std::uint32_t kCbFindString = 0x014C;      // wParam the index to search after (-1: all); text a prefix
inline constexpr std::uint32_t kCbSelectString = 0x014D;    // the same search, then selects what it found
inline constexpr std::uint32_t kCbSetCurSel = 0x014E;       // wParam index (-1: none)
inline constexpr std::uint32_t kCbGetItemData = 0x0150;
inline constexpr std::uint32_t kCbSetItemData = 0x0151;     // wParam index, lParam the value
inline constexpr std::uint32_t kCbFindStringExact = 0x0158; // the whole text, case ignored
inline constexpr LResult kCbErr = -1;
// Notification in kWmCommand's wParam: a person picked another item.
inline constexpr std::uint32_t kCbnSelChange = 1;

// ---- Tab controls ----
inline constexpr std::u16string_view kTabControlClass = u"SysTabControl32";
inline constexpr std::uint32_t kTcsButtons = 0x0100;

// TCITEMW: what kTcmInsertItem takes and kTcmGetItem fills, by mask.
inline constexpr std::uint32_t kTcifText = 0x0001;
inline constexpr std::uint32_t kTcifParam = 0x0008;
struct TabItem {
  std::uint32_t mask = 0;
  std::uint32_t dwState = 0;
  std::uint32_t dwStateMask = 0;
  char16_t* pszText = nullptr;  // a terminated text; for kTcmGetItem a buffer of cchTextMax characters
  int cchTextMax = 0;
  int iImage = -1;
  LParam lParam = 0;
};

inline constexpr std::uint32_t kTcmGetItemCount = 0x1304;
inline constexpr std::uint32_t kTcmDeleteItem = 0x1308;      // wParam index; answers 1, or 0
inline constexpr std::uint32_t kTcmDeleteAllItems = 0x1309;
inline constexpr std::uint32_t kTcmGetCurSel = 0x130B;       // -1 for none
inline constexpr std::uint32_t kTcmSetCurSel = 0x130C;       // answers the one selected before; no notice
inline constexpr std::uint32_t kTcmGetItem = 0x133C;         // wParam index, lParam TabItem*; answers 1, or 0
inline constexpr std::uint32_t kTcmInsertItem = 0x133E;      // wParam index, lParam TabItem*; answers the index, or -1

// WM_NOTIFY's record (NMHDR), and the tab control's notices through it.
struct NotifyHeader {
  WindowHandle hwndFrom = 0;
  std::uintptr_t idFrom = 0;
  std::uint32_t code = 0;
};
inline constexpr std::uint32_t kTcnSelChange = static_cast<std::uint32_t>(-551);
inline constexpr std::uint32_t kTcnSelChanging = static_cast<std::uint32_t>(-552);

// ---- Both ----
struct ListItem {
  std::u16string text;
  LParam data = 0;
};
struct ListInfo {
  std::vector<ListItem> items;
  int selection = -1;
};
// The items and selection of a list control now; nothing for no window.
TORVEN_PLATFORM_API std::optional<ListInfo> ListOf(WindowHandle control);

// The controls' procedures, for the class table.
LResult ComboBoxProcedure(WindowHandle combo, std::uint32_t message, WParam wparam, LParam lparam);
LResult TabControlProcedure(WindowHandle tab, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace torven::platform::ui
