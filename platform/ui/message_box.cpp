#include "platform/ui/message_box.h"

#include <string>

#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui {
namespace {

// The text's and the button's ids in the box, as the system's boxes use.
constexpr std::uint32_t kTextId = 0xFFFF;
constexpr std::uint32_t kIconId = 0x0014;

DialogTemplate BoxTemplate(std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  const bool icon = (type & kMbIconInformation) != 0;
  const int text_left = icon ? 64 : 16;
  DialogTemplate box{0, std::u16string(caption), kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame, 0,
                     Rect{0, 0, 440, 150}, {}};
  if (icon) {
    box.controls.push_back({std::u16string(kStaticClass), u"", kIconId, kWsVisible | kSsIcon, {16, 16, 48, 48},
                            kIdiInformation});
  }
  box.controls.push_back(
      {std::u16string(kStaticClass), std::u16string(text), kTextId, kWsVisible | kSsLeft | kSsNoPrefix, {text_left, 16, 424, 80}, 0});
  box.controls.push_back({std::u16string(kButtonClass), u"OK", kIdOk, kWsVisible | kWsTabStop | kBsDefPushButton,
                          {180, 88, 260, 113}, 0});
  return box;
}

}  // namespace

LResult MessageBox(WindowHandle owner, std::u16string_view text, std::u16string_view caption, std::uint32_t type) {
  static const ResourceSet kNoResources(ResourceSet::Contents{});
  // An OK-only box answers OK however it is closed.
  const LResult result = DialogBoxIndirectParam(
      BoxTemplate(text, caption, type), kNoResources, owner,
      [](WindowHandle box, std::uint32_t message, WParam, LParam) -> LResult {
        if (message != kWmCommand) return 0;
        (void)EndDialog(box, kIdOk);
        return 1;
      },
      0);
  return result == kDialogFailed ? 0 : result;
}

}  // namespace torven::platform::ui
