// The system GINA's dialogs and texts (a Japanese system's), laid out in
// pixels.
#include "platform/winlogon/msgina/msgina_resources.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"

namespace torven::platform::msgina {
namespace {

using namespace ui;

// Builds the fixed set of dialogs, texts and the one icon that Resources() hands out. Small
// factories turn an id, a text and a rectangle into a control, and the dialog builders place those
// controls in templates. Resources() then gathers the templates, a Japanese string table and the
// icon's drawing function in one static set. Rectangles are written left, top, right, bottom,
// inside the dialog's own area. Control ids come from the header, so code that looks up a field
// depends on the same constants being passed here.
constexpr std::uint32_t kDialogStyle = kWsPopup | kWsCaption | kDsModalFrame;
constexpr std::uint32_t kShown = kWsVisible | kWsTabStop;

// Labels in a dialog all share the id 0xFFFF, so none can be addressed by id. Text() is the
// variant for a static with an id of its own.
ControlTemplate Label(std::u16string text, Rect rect) {
  return {std::u16string(kStaticClass), std::move(text), 0xFFFF, kWsVisible, rect, 0};
}
ControlTemplate Text(std::uint32_t id, std::u16string text, Rect rect) {
  return {std::u16string(kStaticClass), std::move(text), id, kWsVisible, rect, 0};
}
ControlTemplate Edit(std::uint32_t id, Rect rect, std::uint32_t style = 0) {
  return {std::u16string(kEditClass), u"", id, kShown | kEsAutoHScroll | style, rect, 0};
}
ControlTemplate DomainList(std::uint32_t id, Rect rect) {
  // The drop-down list style allows picking but no typing. The template carries no entries, so
  // whoever runs the dialog has to fill the list.
  return {std::u16string(kComboBoxClass), u"", id, kShown | kCbsDropDownList, rect, 0};
}
ControlTemplate Button(std::uint32_t id, std::u16string text, Rect rect, std::uint32_t style = 0) {
  return {std::u16string(kButtonClass), std::move(text), id, kShown | style, rect, 0};
}
ControlTemplate OkButton(Rect rect) { return Button(kIdOk, u"OK", rect, kBsDefPushButton); }
ControlTemplate CancelButton(Rect rect) { return Button(kIdCancel, u"キャンセル", rect); }

// There is no button here, so the dialog stays until code ends it, as Winlogon does on a SAS or a
// timeout.
DialogTemplate Notice(std::uint32_t id, std::u16string caption, std::u16string text) {
  return {id, std::move(caption), kDialogStyle, 0, {0, 0, 420, 160}, {Text(1001, std::move(text), {20, 30, 400, 110})}};
}

// Password dialogs share their rows: user, password, domain.
DialogTemplate CredentialDialog(std::uint32_t id, std::u16string caption, std::uint32_t user, std::uint32_t password,
                                std::uint32_t domain, std::u16string prompt) {
  // The field ids are parameters so that logon (1502, 1503, 1504) and unlock (1953, 1954, 1956)
  // can share one layout. Rows are 32 pixels apart (56, 88, 120), with each box starting 2 pixels
  // above its label. Each label comes right before its field because, by Windows convention, a
  // label's & key moves the focus to the next control that can take it.
  return {id,
          std::move(caption),
          kDialogStyle,
          0,
          {0, 0, 420, 230},
          {Text(1001, std::move(prompt), {20, 12, 400, 44}),
           Label(u"ユーザー名(&U):", {20, 56, 120, 76}), Edit(user, {130, 54, 400, 76}),
           Label(u"パスワード(&P):", {20, 88, 120, 108}), Edit(password, {130, 86, 400, 108}, kEsPassword),
           Label(u"ログオン先(&L):", {20, 120, 120, 140}), DomainList(domain, {130, 118, 400, 140}),
           OkButton({210, 180, 300, 206}), CancelButton({310, 180, 400, 206})}};
}

// Unlike the credential dialogs, the domain is a plain edit box here, so its text is typed or set
// as a string. The template does not compare the new password with its confirmation; that falls to
// the dialog's procedure.
DialogTemplate ChangePasswordDialog() {
  return {kChangePasswordDialog,
          u"パスワードの変更",
          kDialogStyle,
          0,
          {0, 0, 420, 250},
          {Label(u"ユーザー名(&U):", {20, 20, 150, 40}), Edit(kChangeUser, {160, 18, 400, 40}),
           Label(u"ログオン先(&L):", {20, 52, 150, 72}), Edit(kChangeDomain, {160, 50, 400, 72}),
           Label(u"古いパスワード(&O):", {20, 84, 150, 104}), Edit(kChangeOldPassword, {160, 82, 400, 104}, kEsPassword),
           Label(u"新しいパスワード(&N):", {20, 116, 150, 136}),
           Edit(kChangeNewPassword, {160, 114, 400, 136}, kEsPassword),
           Label(u"新しいパスワードの確認(&C):", {20, 148, 150, 168}),
           Edit(kChangeConfirmPassword, {160, 146, 400, 168}, kEsPassword),
           OkButton({210, 200, 300, 226}), CancelButton({310, 200, 400, 226})}};
}

DialogTemplate SecurityDialog() {
  return {kSecurityDialog,
          u"Windows セキュリティ",
          kDialogStyle,
          0,
          {0, 0, 460, 160},
          {Text(1001, u"ログオン中です。", {20, 16, 440, 40}),
           Button(kSecurityLock, u"コンピュータのロック(&K)", {20, 60, 220, 86}),
           Button(kSecurityLogoff, u"ログオフ(&L)...", {240, 60, 440, 86}),
           Button(kSecurityShutdown, u"シャットダウン(&S)...", {20, 96, 220, 122}),
           Button(kSecurityChangePassword, u"パスワードの変更(&P)...", {240, 96, 440, 122}),
           CancelButton({350, 128, 440, 152})}};
}

// The painting order makes the picture: a red disc, a white disc, then a smaller red one that
// leaves a white ring 3 pixels wide (8 to 11). The white bar comes last, so that it cuts through
// the top of the ring.
Bitmap ShutdownIcon() {
  Bitmap icon(32, 32, 0);
  icon.palette[0] = 0xFFFFFF;
  icon.palette[1] = 0xC62828;
  icon.palette[2] = 0xFFFFFF;
  BitmapPainter painter(icon);
  painter.FillEllipse(1, 1, 31, 31, 1);
  painter.FillEllipse(8, 8, 24, 24, 2);
  painter.FillEllipse(11, 11, 21, 21, 1);
  painter.FillRect(14, 4, 18, 16, 2);
  return icon;
}

}  // namespace

const ResourceSet& Resources() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The initialisation of a local static is thread-safe in C++.
  static const ResourceSet resources(ResourceSet::Contents{
      {Notice(kWelcomeDialog, u"Windows へようこそ", u"Ctrl + Alt + Del キーを押してログオンしてください。"),
       CredentialDialog(kLogonDialog, u"Windows へログオン", kLogonUser, kLogonPassword, kLogonDomain,
                        u"ユーザー名とパスワードを入力してください。"),
       ChangePasswordDialog(), SecurityDialog(),
       Notice(kLockedDialog, u"コンピュータのロック",
              u"このコンピュータは使用中のためロックされています。\nロックしたユーザーまたは管理者だけがロックを解除できます。\n"
              u"Ctrl + Alt + Del キーを押してロックを解除してください。"),
       CredentialDialog(kUnlockDialog, u"コンピュータのロック解除", kUnlockUser, kUnlockPassword, kUnlockDomain,
                        u"このコンピュータはロックされています。ロックしたユーザーまたは管理者だけがロックを解除できます。")},
      {{kLanguageJapanese,
        {{{kIdsMessageCaption, u"ログオン メッセージ"},
          {kIdsThisComputer, u" (このコンピュータ)"},
          {kIdsLogonFailure, u"ログオンできませんでした。ユーザー名とパスワードが正しいことを確認してください。"},
          {kIdsLockedOut, u"アカウントがロックアウトされているため、ログオンできません。"},
          {kIdsDisabled, u"アカウントが無効になっています。"},
          {kIdsNoLogonServers, u"ドメイン コントローラに接続できないため、ログオンできません。"},
          {kIdsNotGranted, u"このコンピュータへの対話型ログオンは許可されていません。"},
          {kIdsOtherFailure, u"ログオンできませんでした。"},
          {kIdsLockedByOther, u"このコンピュータはロックされています。ロックしたユーザーだけがロックを解除できます。"},
          {kIdsPasswordsDiffer, u"新しいパスワードと確認のパスワードが一致しません。"},
          {kIdsPasswordChanged, u"パスワードは変更されました。"},
          {kIdsWrongOldPassword, u"古いパスワードが正しくありません。"}},
         {}}}},
      {{kShutdownIcon, ShutdownIcon}},
  });
  return resources;
}

}  // namespace torven::platform::msgina
