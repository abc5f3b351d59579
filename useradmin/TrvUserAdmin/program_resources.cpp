/*
 * Builds the program's own dialog, texts and pictures in code and hands them out as one shared,
 * read-only set. Small helpers produce one piece apiece, and TrvUserAdminProgramResources gathers
 * them on its first call. The dialog and the texts are finished at that moment, while the two
 * pictures are stored as drawing functions rather than as bitmaps.
 */
#include "useradmin/TrvUserAdmin/program_resources.h"

#include <string>

#include "platform/text.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/text_metrics.h"

namespace torven::useradmin {
namespace {

using namespace platform::ui;

constexpr DialogFont kFont = kMsUiGothic9;
constexpr std::uint32_t kShown = kWsVisible;

// Positions and sizes are dialog units, converted with kFont; the template's window rectangle uses
// the same font, so the two must change together or the controls no longer fit the frame.
ControlTemplate Control(std::u16string_view class_name, std::u16string text, std::uint32_t id, std::uint32_t style,
                        int x, int y, int width, int height, std::uint32_t image = 0) {
  return {std::u16string(class_name), std::move(text), id, style, DialogUnitsRect(x, y, width, height, kFont), image};
}

DialogTemplate AboutTemplate() {
  const std::u16string version = platform::text::Utf8ToUtf16Lossy(TORVEN_VERSION);
  // The controls with id 0xFFFF are fixed text or the icon. The provider version's static has its
  // own id and starts empty, so that its text can be set later.
  return {kFallbackAboutDialog,
          u"バージョン情報",
          kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kWsVisible,
          0,
          DialogWindowRect(235, 72, kFont),
          {Control(kStaticClass, u"", 0xFFFF, kShown | kSsIcon, 11, 14, 21, 20, kMainWindowIcon),
           Control(kStaticClass, u"TrvUserAdmin バージョン " + version, 0xFFFF, kShown | kSsLeft, 40, 10, 180, 10),
           Control(kStaticClass, u"Copyright (C) NORTAVI SOFT", 0xFFFF, kShown | kSsLeft, 40, 24, 180, 10),
           Control(kStaticClass, u"BSPモジュール:", 0xFFFF, kShown | kSsLeft, 40, 38, 60, 10),
           Control(kStaticClass, u"", kAboutProviderVersion, kShown | kSsLeft, 102, 38, 118, 10),
           Control(kButtonClass, u"OK", kIdOk, kShown | kWsTabStop | kBsDefPushButton, 178, 52, 50, 14)}};
}

// A finger over the sensor's window, in the product's blues.
Bitmap DrawIcon() {
  Bitmap icon(32, 32, 0);
  icon.palette[0] = 0xFFFFFF;
  icon.palette[1] = 0x1F3A68;
  icon.palette[2] = 0x3B6FB6;
  icon.palette[3] = 0x9CC3E8;
  // Painted back to front: the finger comes last and covers the base where they overlap, from y 20
  // to 24.
  BitmapPainter painter(icon);
  painter.FillRoundRect(2, 20, 30, 30, 3, 1);
  painter.FillRect(6, 23, 26, 27, 3);
  painter.FillRoundRect(11, 2, 21, 24, 5, 2);
  return icon;
}

// The picture beside the program's name: the icon's finger on a banner.
Bitmap DrawBanner() {
  Bitmap banner(64, 32, 1);
  banner.palette[1] = 0x1F3A68;
  banner.palette[2] = 0x3B6FB6;
  banner.palette[3] = 0x9CC3E8;
  BitmapPainter painter(banner);
  painter.FillRoundRect(8, 4, 20, 28, 6, 3);
  painter.FillRoundRect(26, 12, 58, 20, 4, 2);
  return banner;
}

// One entry for each value of an event identifier's top two bits, its severity: success,
// information, warning and error.
TextTable MessageTable() {
  return {{0x00000000, u"%1\r\n"}, {0x40000000, u"%1\r\n"}, {0x80000000, u"%1\r\n"}, {0xC0000000, u"%1\r\n"}};
}

}  // namespace

const ResourceSet& TrvUserAdminProgramResources() {
  static const ResourceSet resources([] {
    ResourceSet::Contents contents;
    contents.dialogs = {AboutTemplate()};
    contents.texts[kLanguageJapanese] = {{{kAboutMenuText, u"バージョン情報(&A)..."}}, MessageTable()};
    contents.bitmaps.emplace(kMainWindowIcon, DrawIcon);
    contents.bitmaps.emplace(kProgramBitmap, DrawBanner);
    return contents;
  }());
  return resources;
}

}  // namespace torven::useradmin
