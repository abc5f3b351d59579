/*
 * Builds the module's dialogs, texts and clips in code and serves them from one shared set. The
 * first call to VeinModalityResources assembles it from the templates and tables below, and later
 * calls get the same object. Positions are given in dialog units and converted with the font of
 * the dialog they belong to.
 */
#include "modalhub/VeinModality/dialogs/dialog_resources.h"

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/placement_clip.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/text_metrics.h"

namespace torven::vein {
namespace {

using namespace platform::ui;

constexpr std::uint32_t kDsSetForeground = 0x0200;
constexpr std::uint32_t kBoxStyle = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame;
// Lacks the visible style and is disabled, so a button of the timed box appears only once code
// shows and enables it.
constexpr std::uint32_t kHiddenButton = kWsTabStop | kWsDisabled | kBsPushButton;
constexpr char16_t kCancelText[] = u"キャンセル";

ControlTemplate Control(std::u16string_view class_name, std::u16string text, std::uint32_t id, std::uint32_t style,
                        Rect rect) {
  return {std::u16string(class_name), std::move(text), id, style, rect, 0};
}

// These measures are the starting layout. The capture dialog keeps them for clip 205 and resizes
// itself around clip 208.
DialogTemplate CaptureDialogTemplate() {
  const DialogFont font = kMsShellDlg8;
  return DialogTemplate{
      kCaptureDialog,
      u"指静脈撮影",
      kBoxStyle | kDsSetForeground | kWsVisible,
      0,
      DialogWindowRect(177, 161, font),
      {
          Control(kButtonClass, kCancelText, kIdCancel, kWsVisible | kWsTabStop | kBsPushButton,
                  DialogUnitsRect(61, 140, 50, 14, font)),
          Control(kAnimateClass, u"", kCaptureAnimation, kWsVisible | kWsTabStop | kAcsTransparent | kAcsAutoPlay,
                  DialogUnitsRect(7, 7, 20, 20, font)),
      }};
}

DialogTemplate TimeoutDialogTemplate() {
  const DialogFont font = kMsUiGothic9;
  // Buttons share three slots at x = 7, 60 and 113, each 50 wide with a gap of 3. Yes and No take
  // the first two, OK and Cancel the last two, and Abort, Retry and Ignore all three. Showing two
  // buttons of one slot would make them overlap.
  const auto button = [&](std::uint32_t id, std::u16string text, int x, std::uint32_t style = kHiddenButton) {
    return Control(kButtonClass, std::move(text), id, style, DialogUnitsRect(x, 42, 50, 14, font));
  };
  return DialogTemplate{
      kTimeoutDialog,
      u"",
      kBoxStyle,
      0,
      DialogWindowRect(170, 63, font),
      {
          Control(kStaticClass, u"", kTimeoutIcon, kWsVisible | kSsIcon, DialogUnitsRect(7, 7, 20, 20, font)),
          Control(kStaticClass, u"Static", kTimeoutMessageText, kWsVisible | kSsLeft, DialogUnitsRect(37, 7, 126, 29, font)),
          button(kIdOk, u"OK", 60, kWsTabStop | kWsDisabled | kBsDefPushButton),
          button(kIdCancel, kCancelText, 113),
          button(kIdYes, u"はい(&Y)", 7),
          button(kIdNo, u"いいえ(&N)", 60),
          button(kIdRetry, u"再試行(&R)", 60),
          button(kIdAbort, u"中止(&A)", 7),
          button(kIdIgnore, u"無視(&I)", 113),
      }};
}

ResourceSet::Contents Contents() {
  ResourceSet::Contents contents;
  contents.dialogs = {CaptureDialogTemplate(), TimeoutDialogTemplate()};
  contents.texts[kLanguageJapanese].strings = {
      {kCaptureCaptionText, u"%1!d!枚目の撮影中です。"},
      {kFirstPlacementText, u"OKボタンを押して認証装置に指を置いてください。"},
      {kVeinCaptureCaption, u"静脈撮影"},
      {kPromptCaption, u"登録画像の撮影"},
      {kReplacementText, u"OKボタンを押して認証装置に置いた指を置き直してください。"},
      {kMultipleCandidatesText, u"認証の結果、複数の候補と一致しました。\nOKボタンを押して認証装置に指を置いてください。"},
      {kNoDeviceText, u"使用可能な認証デバイスがありません。"},
      {61442, u"ファイルが壊れています。アプリケーションをアンインストールしてから再度インストールしてください。"},
      // The companion files of an installation.
      {501, u"NetAuthBridge.dll"},
      {502, u"LocalAuthStore.dll"},
      {503, u"NvBioAPI.dll"},
      {504, u"NvVeinSP.dll"},
      {505, u"NvCryptoBridge.dll"},
  };
  // Clips are entered as functions, so filling this table draws nothing.
  contents.animations = {
      {kCaptureImageClip, [] { return DrawPlacementClip(7, 240, 200); }},
      {kPlacementClip, [] { return DrawPlacementClip(6, 400, 280); }},
  };
  return contents;
}

}  // namespace

const ResourceSet& VeinModalityResources() {
  // Initialised once even when several threads arrive together, and kept until the program ends,
  // so callers may hold the reference.
  static const ResourceSet resources(Contents());
  return resources;
}

// An unknown id gives an empty view, which callers cannot tell from an empty text.
std::u16string_view VeinModalityString(std::uint32_t id) {
  return VeinModalityResources().LoadString(id).value_or(std::u16string_view());
}

}  // namespace torven::vein
