// A small resource set for the window system's tests: dialog 900 with a
// picture, an icon, a text and OK and cancel buttons, and a prompt
// procedure like the system's (buttons end it, a minute ends it, power and
// session-end messages cancel it).
#pragma once

#include <atomic>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/timer.h"

namespace torven::platform::ui::testing {

inline constexpr std::uint32_t kTestDialog = 900;
inline constexpr std::uint32_t kTestPicture = 300;

inline const ResourceSet& TestResources() {
  static const ResourceSet resources(ResourceSet::Contents{
      {DialogTemplate{kTestDialog,
                      u"登録画像の撮影",
                      kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame,
                      0,
                      {0, 0, 360, 240},
                      {
                          {std::u16string(kStaticClass), u"", 1001, kWsVisible | kSsBitmap, {10, 10, 50, 40}, kTestPicture},
                          {std::u16string(kStaticClass), u"", 1006, kWsVisible | kSsIcon, {60, 10, 92, 42}, kIdiInformation},
                          {std::u16string(kStaticClass), u"指を置いてください。", 1007, kWsVisible, {100, 10, 350, 60}, 0},
                          {std::u16string(kButtonClass), u"OK", kIdOk, kWsVisible | kWsTabStop | kBsDefPushButton, {100, 170, 180, 195}, 0},
                          {std::u16string(kButtonClass), u"キャンセル", kIdCancel, kWsVisible | kWsTabStop, {190, 170, 270, 195}, 0},
                      }}},
      {{kLanguageJapanese, {{{7, u"文字列"}}, {}}}},
      {{kTestPicture, [] {
          Bitmap bitmap(40, 30, 1);
          bitmap.palette[1] = 0x336699;
          return bitmap;
        }}},
  });
  return resources;
}

inline constexpr std::uintptr_t kPromptTimer = 2;

// Ends with the button pressed; ends with IDCANCEL after 60 one-second
// ticks, on a power event or when the session ends. Counts its ticks.
inline DialogProcedure PromptProcedure(std::atomic<int>& ticks) {
  return [&ticks](WindowHandle dialog, std::uint32_t message, WParam wparam, LParam) -> LResult {
    const auto end = [&](LResult result) {
      (void)KillTimer(dialog, kPromptTimer);
      (void)EndDialog(dialog, result);
      return 1;
    };
    switch (message) {
      case kWmInitDialog:
        (void)SetTimer(dialog, kPromptTimer, 1000);
        return 1;
      case kWmTimer:
        return ++ticks >= 60 ? end(kIdCancel) : 1;
      case kWmCommand:
        return end(CommandId(wparam));
      case kWmPowerBroadcast:
      case kWmQueryEndSession:
        return end(kIdCancel);
      default:
        return 0;
    }
  };
}

}  // namespace torven::platform::ui::testing
