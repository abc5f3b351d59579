/*
 * Builds the authentication dialogs, their keyboard shortcut and their logo in code. The template
 * functions list their controls in dialog units, and Control turns each into a ControlTemplate
 * whose place is worked out from one shared font. Logo refers to the picture by its resource id
 * only; DrawLogo paints it separately, at the same 260 by 50 units, so picture and control agree
 * in size.
 */
#include "useradmin/resources/gate_templates.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/text_metrics.h"
#include "useradmin/utilities/trusted_domains.h"

namespace torven::useradmin {
namespace {

using namespace platform::ui;

// Every conversion from dialog units here uses this font, so changing it rescales dialogs,
// controls and logo together.
constexpr DialogFont kFont = kMsUiGothic9;
constexpr std::uint32_t kBoxStyle = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kWsVisible;
// Without kWsVisible, unlike the boxes: a page stays hidden until code shows it.
constexpr std::uint32_t kPageStyle = kWsChild;
constexpr std::uint32_t kShown = kWsVisible;
constexpr std::uint32_t kButton = kWsVisible | kWsTabStop | kBsPushButton;
constexpr std::uint32_t kEdit = kWsVisible | kWsTabStop | kEsAutoHScroll;
constexpr int kLogoWidth = 260;   // dialog units: the logo spans the dialogs' width
constexpr int kLogoHeight = 50;

ControlTemplate Control(std::u16string_view class_name, std::u16string text, std::uint32_t id, std::uint32_t style,
                        int x, int y, int width, int height, std::uint32_t image = 0) {
  return {std::u16string(class_name), std::move(text), id, style, DialogUnitsRect(x, y, width, height, kFont), image};
}

ControlTemplate Logo() {
  // Centred, not stretched: a picture of another size keeps its own proportions.
  return Control(kStaticClass, u"", kLogoControl, kShown | kSsBitmap | kSsCenterImage, 0, 0, kLogoWidth, kLogoHeight,
                 kLogoBitmap);
}

DialogTemplate StartupAuthTemplate() {
  // The buttons end at 193 + 60 = 253, the right edge of the tab control (7 + 246). The prompt
  // kNoTabsPrompt lies inside the tab control's area and both are declared visible, so the
  // template does not choose between them.
  return {kStartupAuthDialog,
          u"ユーザー管理",
          kBoxStyle,
          0,
          DialogWindowRect(kLogoWidth, 170, kFont),
          {Logo(),
           Control(kTabControlClass, u"", kAuthTabs, kShown | kWsTabStop, 7, 56, 246, 88),
           Control(kStaticClass, u"[認証開始] を押して、指を装置に置いてください。", kNoTabsPrompt, kShown | kSsLeft, 14,
                   80, 232, 20),
           Control(kButtonClass, u"認証開始(&S)", kStartButton, kButton | kBsDefPushButton, 128, 151, 60, 14),
           Control(kButtonClass, u"終了(&X)", kExitButton, kButton, 193, 151, 60, 14)}};
}

// The pages are sized to the tab control's display area when they are made.
DialogTemplate VerifyPageTemplate() {
  // Labels share the id 0xFFFF, the usual mark of a static that no code looks up. The combo box's
  // height of 60 includes its dropped list, which is why 48 + 60 may exceed the page's 70.
  return {kVerifyPageDialog,
          u"",
          kPageStyle,
          0,
          DialogUnitsRect(0, 0, 240, 70, kFont),
          {Control(kStaticClass, u"ユーザー名とログオン先を入力し、[認証開始] を押して指を装置に置いてください。", 0xFFFF,
                   kShown | kSsLeft, 6, 6, 228, 18),
           Control(kStaticClass, u"ユーザー名:", 0xFFFF, kShown | kSsLeft, 6, 32, 50, 10),
           Control(kEditClass, u"", kUserNameEdit, kEdit, 60, 30, 174, 13),
           Control(kStaticClass, u"ログオン先:", 0xFFFF, kShown | kSsLeft, 6, 50, 50, 10),
           Control(kComboBoxClass, u"", kLogonToListControl, kShown | kWsTabStop | kCbsDropDownList, 60, 48, 174,
                   60)}};
}

DialogTemplate IdentifyPageTemplate() {
  return {kIdentifyPageDialog,
          u"",
          kPageStyle,
          0,
          DialogUnitsRect(0, 0, 240, 70, kFont),
          {Control(kStaticClass, u"[認証開始] を押して、指を装置に置いてください。", 0xFFFF, kShown | kSsLeft, 6, 6, 228,
                   18)}};
}

DialogTemplate EmergencyAuthTemplate() {
  // kIdOk and kIdCancel are the standard ids, which let Enter and Esc work as the two buttons.
  return {kEmergencyAuthDialog,
          u"緊急パスワード入力",
          kBoxStyle,
          0,
          DialogWindowRect(kLogoWidth, 116, kFont),
          {Logo(),
           Control(kStaticClass, u"緊急パスワードを入力してください。", 0xFFFF, kShown | kSsLeft, 14, 58, 232, 10),
           Control(kEditClass, u"", kEmergencyPasswordEdit, kEdit | kEsPassword, 14, 74, 232, 13),
           Control(kButtonClass, u"OK", kIdOk, kButton | kBsDefPushButton, 128, 97, 60, 14),
           Control(kButtonClass, u"キャンセル", kIdCancel, kButton, 193, 97, 60, 14)}};
}

}  // namespace

std::vector<DialogTemplate> GateDialogTemplates() {
  return {StartupAuthTemplate(), VerifyPageTemplate(), IdentifyPageTemplate(), EmergencyAuthTemplate()};
}

AcceleratorTable GateAccelerators() {
  // With kFVirtKey the character is a virtual key code, which for letters is the capital; a small
  // 'q' would name a different key.
  return {{kFVirtKey | kFNoInvert | kFControl | kFAlt, 'Q', kEmergencyCommand}};
}

// Our own drawing: a finger over a sensor beside a bar for the product
// name, on the dark blue of the logon dialogs' banner.
Bitmap DrawLogo() {
  const Rect size = DialogUnitsRect(0, 0, kLogoWidth, kLogoHeight, kFont);
  Bitmap logo(size.Width(), size.Height(), 0);
  logo.palette[0] = 0x1F3A68;
  logo.palette[1] = 0x3B6FB6;
  logo.palette[2] = 0xFFFFFF;
  logo.palette[3] = 0x9CC3E8;
  BitmapPainter painter(logo);
  // The last argument is a palette index. This bar and the name bar are measured from the logo's
  // size and grow with it; the finger and sensor have fixed pixel places.
  painter.FillRect(0, logo.height - 12, logo.width, logo.height, 1);
  painter.FillRoundRect(20, 38, 80, 52, 4, 3);
  // Painted after the sensor, so the finger covers it where they overlap, in rows 38 to 46.
  painter.FillRoundRect(38, 12, 54, 46, 8, 2);
  painter.FillRoundRect(96, 24, logo.width - 24, 40, 6, 1);
  return logo;
}

}  // namespace torven::useradmin
