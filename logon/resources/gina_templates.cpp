/*
 * Builds the classic logon module's dialogs, strings and logo in code. Small helpers turn dialog
 * units into control rectangles, one function per layout assembles a template, and
 * GinaDialogTemplates returns them all by value. AddGinaStrings works on a table that must already
 * hold the shared texts, because it copies some of them to other ids and replaces others. The logo
 * is painted by a separate function and is tied to the dialogs only by its bitmap id.
 */
#include "logon/resources/gina_templates.h"

#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/text_metrics.h"

namespace torven::logon {
namespace {

using namespace platform::ui;

constexpr std::uint32_t kBoxStyle = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kWsVisible;
constexpr std::uint32_t kShown = kWsVisible;
constexpr std::uint32_t kButton = kWsVisible | kWsTabStop | kBsPushButton;
// Automatic horizontal scrolling lets an entry grow longer than the visible field; without it an
// edit control stops taking characters at its right edge.
constexpr std::uint32_t kEdit = kWsVisible | kWsTabStop | kEsAutoHScroll;
constexpr char16_t kOkText[] = u"OK";
constexpr char16_t kCancelText[] = u"キャンセル";

ControlTemplate Control(std::u16string_view class_name, std::u16string text, std::uint32_t id, std::uint32_t style,
                        Rect rect, std::uint32_t image = 0) {
  return {std::u16string(class_name), std::move(text), id, style, rect, image};
}

// The bitmap has one fixed pixel size while this control's size varies with the template and font,
// so the picture is centred in the control instead of being placed at its corner.
ControlTemplate Logo(int width, int height, DialogFont font) {
  return Control(kStaticClass, u"", 1501, kShown | kSsBitmap | kSsCenterImage, DialogUnitsRect(0, 0, width, height, font),
                 kGinaLogoBitmap);
}

// Holds every button a message box may need, in three slots at x 7, 60 and 113. Yes/No/Cancel and
// Abort/Retry/Ignore fill all three, OK/Cancel the last two. Buttons that share a slot, such as
// OK, No and Retry at 60, cannot be shown together.
DialogTemplate MessageBoxTemplate() {
  // Dialog units scale with the font, so the window and all its controls must be converted with
  // the same one, or they would no longer fit each other.
  const DialogFont font = kMsUiGothic9;
  // Leaves out the visible style and adds the disabled one, so a button stays hidden and dead
  // until the code that runs the box shows and enables it.
  const auto button = [&](std::uint32_t id, std::u16string text, int x) {
    return Control(kButtonClass, std::move(text), id, kWsTabStop | kWsDisabled | kBsPushButton,
                   DialogUnitsRect(x, 42, 50, 14, font));
  };
  return {1000,
          u"",
          kBoxStyle,
          kWsExTopmost,
          DialogWindowRect(170, 63, font),
          {Control(kStaticClass, u"", 1000, kShown | kSsIcon, DialogUnitsRect(7, 7, 20, 20, font)),
           Control(kStaticClass, u"", 1001, kShown | kSsLeft, DialogUnitsRect(37, 7, 126, 29, font)),
           button(kIdOk, kOkText, 60), button(kIdCancel, kCancelText, 113), button(kIdYes, u"はい(&Y)", 7),
           button(kIdNo, u"いいえ(&N)", 60), button(kIdRetry, u"再試行(&R)", 60), button(kIdAbort, u"中止(&A)", 7),
           button(kIdIgnore, u"無視(&I)", 113)}};
}

// The right and bottom of text_units carry a width and a height, not edges. For the welcome notice
// {10, 67, 221, 33} gives a text 221 units wide and 33 high that ends at 67 + 33 = 100, inside the
// dialog height of 109.
DialogTemplate NoticeTemplate(std::uint32_t id, std::u16string caption, int height, Rect text_units,
                              std::u16string text) {
  const DialogFont font = kMsUiGothic9;
  return {id,
          std::move(caption),
          kBoxStyle,
          0,
          DialogWindowRect(236, height, font),
          {Logo(236, 58, font),
           Control(kStaticClass, std::move(text), 1001, kShown | kSsLeft,
                   DialogUnitsRect(text_units.left, text_units.top, text_units.right, text_units.bottom, font))}};
}

// The entry field has the same id, 1503, and the same masking style as the password field of the
// logon and unlock dialogs.
DialogTemplate EmergencyTemplate() {
  const DialogFont font = kMsUiGothic9;
  return {1003,
          u"緊急パスワード",
          kBoxStyle,
          kWsExTopmost,
          DialogWindowRect(236, 123, font),
          {Logo(236, 58, font),
           Control(kStaticClass, u"緊急パスワードを入力してください。", 1001, kShown | kSsLeft,
                   DialogUnitsRect(8, 68, 221, 10, font)),
           Control(kStaticClass, u"パスワード:", 1006, kShown | kSsLeft, DialogUnitsRect(8, 84, 43, 10, font)),
           Control(kEditClass, u"", 1503, kEdit | kEsPassword, DialogUnitsRect(53, 82, 176, 12, font)),
           Control(kButtonClass, kOkText, kIdOk, kButton | kBsDefPushButton, DialogUnitsRect(120, 104, 50, 14, font)),
           Control(kButtonClass, kCancelText, kIdCancel, kButton, DialogUnitsRect(178, 104, 50, 14, font))}};
}

// The choice list 2201 and the text 2202 below it are empty here and have to be filled at run
// time. The list's 50 units reach from 76 to 126, past the text at 94, because a drop-down's
// height includes its opened list.
DialogTemplate ShutdownTemplate() {
  const DialogFont font = kMsShellDlg8;
  return {2200,
          u"Windows のシャットダウン",
          kBoxStyle,
          0,
          DialogWindowRect(275, 142, font),
          {Logo(275, 54, font), Control(kStaticClass, u"", 1002, kShown | kSsIcon, DialogUnitsRect(10, 65, 20, 20, font), kIdiInformation),
           Control(kStaticClass, u"実行する操作を選択してください:", 1001, kShown | kSsLeft, DialogUnitsRect(50, 63, 180, 10, font)),
           Control(kComboBoxClass, u"", 2201, kShown | kWsTabStop | kCbsDropDownList, DialogUnitsRect(50, 76, 181, 50, font)),
           Control(kStaticClass, u"", 2202, kShown | kSsLeft, DialogUnitsRect(49, 94, 222, 26, font)),
           Control(kButtonClass, kOkText, kIdOk, kButton | kBsDefPushButton, DialogUnitsRect(140, 123, 60, 14, font)),
           Control(kButtonClass, kCancelText, kIdCancel, kButton, DialogUnitsRect(208, 123, 60, 14, font))}};
}

// The logon (2000) and unlock (3000) dialogs differ in height, in where
// their fields start and in their buttons.
DialogTemplate AuthTemplate(std::uint32_t id, std::u16string caption, int height, int tab_height, int guidance_height,
                            int field_top, int button_top, bool logon) {
  const DialogFont font = kMsShellDlg8;
  // Rows are 14 units apart, and a label sits 2 units below the top of its field to line up with
  // the text in it. With field_top 97, row 2 puts the label at 97 + 2 + 28 = 127 and the field at
  // 125.
  const auto label = [&](std::uint32_t control, std::u16string text, int row) {
    return Control(kStaticClass, std::move(text), control, kShown | kSsLeft, DialogUnitsRect(8, field_top + 2 + row * 14, 66, 10, font));
  };
  const auto edit = [&](std::uint32_t control, int row, std::uint32_t extra = 0) {
    return Control(kEditClass, u"", control, kEdit | extra, DialogUnitsRect(76, field_top + row * 14, 194, 13, font));
  };
  // The user name pair (1004, 1502) and the group name pair (1007, 1504) both lie in row 0 and are
  // both created visible, so the dialog code has to show one pair at a time.
  DialogTemplate dialog{
      id,
      std::move(caption),
      kBoxStyle,
      kWsExTopmost,
      DialogWindowRect(276, height, font),
      {Logo(276, 54, font),
       Control(kTabControlClass, u"", 1001, kShown | kWsTabStop, DialogUnitsRect(2, 57, 274, tab_height, font)),
       Control(kStaticClass, u"", 1003, kShown | kSsLeft, DialogUnitsRect(8, 73, 270, guidance_height, font)),
       label(1004, u"ユーザー名:", 0), edit(1502, 0), label(1007, u"グループ名:", 0), edit(1504, 0),
       label(1005, u"ログオン先:", 1),
       Control(kComboBoxClass, u"", 1002, kShown | kWsTabStop | kCbsDropDownList,
               DialogUnitsRect(76, field_top + 14, 194, 44, font)),
       label(1006, u"パスワード:", 2), edit(1503, 2, kEsPassword)}};
  // Three 60-unit buttons start at 72, 139 and 205 in the logon dialog and end at 265 of 276.
  // Without the shutdown button, the two of the unlock dialog move right and end at 272.
  const int ok_x = logon ? 72 : 146;
  const int cancel_x = logon ? 139 : 212;
  dialog.controls.push_back(
      Control(kButtonClass, kOkText, kIdOk, kButton | kBsDefPushButton, DialogUnitsRect(ok_x, button_top, 60, 14, font)));
  dialog.controls.push_back(Control(kButtonClass, kCancelText, kIdCancel, kButton, DialogUnitsRect(cancel_x, button_top, 60, 14, font)));
  // The shutdown button starts disabled, so it does nothing until the dialog enables it.
  if (logon) {
    dialog.controls.push_back(Control(kButtonClass, u"シャットダウン(&S)...", 2001, kButton | kWsDisabled,
                                      DialogUnitsRect(205, button_top, 60, 14, font)));
  }
  return dialog;
}

}  // namespace

// The unlock layout is the logon layout with 6 more units of guidance text, 24 instead of 18.
// Dialog height, tab height, field top and button top all grow by the same 6 (163 to 169, 87 to
// 93, 97 to 103, 146 to 152), so a change to one of them needs the others changed too.
std::vector<DialogTemplate> GinaDialogTemplates() {
  return {MessageBoxTemplate(),
          NoticeTemplate(1001, u"Windows へようこそ", 109, Rect{10, 67, 221, 33},
                         u"Ctrl + Alt + Delete キーを押してログオンしてください。"),
          NoticeTemplate(1002, u"コンピューターのロック", 113, Rect{7, 66, 224, 40},
                         u"このコンピューターは使用中で、ロックされています。\n"
                         u"ログオンしているユーザーまたは管理者だけがロックを解除できます。\n"
                         u"Ctrl + Alt + Delete キーを押してロックを解除してください。"),
          EmergencyTemplate(),
          AuthTemplate(2000, u"Windows へのログオン", 163, 87, 18, 97, 146, true),
          ShutdownTemplate(),
          AuthTemplate(3000, u"コンピューターのロック解除", 169, 93, 24, 103, 152, false)};
}

void AddGinaStrings(TextTable& strings) {
  constexpr char16_t kLocked[] =
      u"このコンピューターはロックされています。ログオンしているユーザーまたは管理者だけがロックを解除できます。\n";
  const std::pair<std::uint32_t, std::u16string> guidance[] = {
      {0, u"利用できる認証方法がありません。"},
      {1, u"ユーザー ID とログオン先を入力して [OK] を押し、指を装置に置いてください。"},
      {2, u"[OK] を押して指を装置に置いてください。"},
      {3, u"ユーザー認証を行います。"},
      {4, u"グループ名を入力して [OK] を押し、指を装置に置いてください。"},
  };
  // Stores each text twice, plain from 300 and with the locked sentence in front from 400. Offset
  // 2 becomes 302 and 402.
  for (const auto& [offset, text] : guidance) {
    strings.insert_or_assign(300 + offset, text);
    strings.insert_or_assign(400 + offset, std::u16string(kLocked) + text);
  }
  const std::pair<std::uint32_t, std::u16string_view> own[] = {
      {101, u"Torven"},
      {201, u"ID と指静脈"},
      {202, u"指静脈"},
      {203, u"ID とパスワード"},
      {601, u"自動認証: 指の検知を一時停止し、再開しました。"},
      {602, u"自動認証: 読み取りに失敗したため、指の検知を停止しました。"},
      {1851, u" (このコンピューター)"},
      {8000, u"シャットダウン"},
      {8001, u"セッションを終了し、コンピューターの電源を切ります。"},
      {8002, u"再起動"},
      {8003, u"セッションを終了し、コンピューターを再起動します。"},
      {8004, u"スタンバイ"},
      {8005, u"電源を入れたまま、コンピューターを低電力の状態にします。"},
      {8008, u"休止状態"},
      {8009, u"メモリの内容をディスクに保存し、コンピューターの電源を切ります。"},
      {8010, u"%s\n\n詳細：%s"},
      {65285, u"グループ ID を入力してください。"},
  };
  // Assigning, not inserting, matters for 602: the shared table already has a format text under
  // that id, which a plain insert would keep. This table carries a format of the same shape under
  // 8010.
  for (const auto& [id, text] : own) strings.insert_or_assign(id, std::u16string(text));
  // The filter texts the tile provider keeps under 901..903 and 1001.
  const std::pair<std::uint32_t, std::uint32_t> filter_texts[] = {{801, 901}, {802, 902}, {803, 903}, {901, 1001}};
  // The order of the rows counts. 801 must take the shared text of 901 before the last row
  // overwrites 901 with that of 1001; with that row first, 801 would get the wrong text. The
  // lookup throws if a shared id is absent.
  for (const auto& [id, shared] : filter_texts) strings.insert_or_assign(id, strings.at(shared));
}

// Shapes are painted over one another, with the last argument of each call picking one of the
// three palette colours. The line must follow the ellipse, whose centre it crosses at y = (18 +
// 64) / 2 = 41, or the ellipse would cover it.
Bitmap DrawGinaLogo() {
  Bitmap logo(414, 88, 0);
  logo.palette[0] = 0x1F3A68;
  logo.palette[1] = 0x3B6FB6;
  logo.palette[2] = 0xFFFFFF;
  BitmapPainter painter(logo);
  painter.FillRect(0, 70, 414, 88, 1);
  painter.FillEllipse(24, 18, 70, 64, 2);
  painter.DrawLine(36, 41, 58, 41, 4, 1);
  painter.FillRoundRect(86, 30, 330, 52, 8, 1);
  return logo;
}

}  // namespace torven::logon
