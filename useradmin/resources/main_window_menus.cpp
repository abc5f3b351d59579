/*
 * Builds the main window's menu bar, the list's context menu and the toolbar picture in code. The
 * menus are trees of template items nested through Popup, and the context menu uses its own set of
 * command ids. The toolbar picture is one strip of 32-pixel cells; the drawing helpers take a
 * cell's left edge as x and paint with palette indexes, whose colours DrawToolbarStrip sets.
 */
#include "useradmin/resources/main_window_menus.h"

#include "platform/ui/menus.h"
#include "useradmin/TrvUserAdmin/command_ids.h"

namespace torven::useradmin {
namespace {

using namespace platform::ui;

// Flags of 0 mean that no entry starts checked or greyed; showing the current state is left to
// code that has the menu.
MenuTemplateItem Item(std::uint32_t id, std::u16string text) { return {id, std::move(text), 0, {}}; }
MenuTemplateItem Separator() { return {0, u"", kMfSeparator, {}}; }
// A popup only opens its children and sends no command, so its id is 0.
MenuTemplateItem Popup(std::u16string text, std::vector<MenuTemplateItem> items) {
  return {0, std::move(text), kMfPopup, std::move(items)};
}

MenuTemplate MenuBar() {
  // Each on/off setting is a pair of commands, not one that toggles, so a handler knows the wanted
  // state from the id alone.
  return {kMainWindowMenu,
          {Popup(u"ファイル(&F)", {Item(kCmdExit, u"終了(&X)")}),
           Popup(u"ツール(&T)", {Item(kCmdNewUser, u"新規ユーザーの登録(&N)..."),
                                 Item(kCmdAddFinger, u"指情報の追加(&A)..."),
                                 Item(kCmdChangeFinger, u"指情報の変更(&C)..."),
                                 Item(kCmdDeleteFinger, u"指情報の削除(&D)"), Separator(),
                                 Item(kCmdEmergencyPassword, u"緊急パスワードの設定(&E)..."),
                                 Item(kCmdUninstallPassword, u"アンインストールパスワードの設定(&U)..."), Separator(),
                                 Item(kCmdSwitchMethod, u"指静脈認証に変更(&S)"), Separator(),
                                 Item(kCmdPractice, u"練習認証(&P)"), Separator(),
                                 Item(kCmdViewLog, u"ログの表示(&V)...")}),
           Popup(u"ビープ音(&B)", {Item(kCmdBeepOn, u"オン(&O)"), Item(kCmdBeepOff, u"オフ(&F)")}),
           Popup(u"リモートログオン(&R)", {Item(kCmdRemoteLogonOn, u"指静脈によるリモートログオン オン(&O)"),
                                           Item(kCmdRemoteLogonOff, u"指静脈によるリモートログオン オフ(&F)")}),
           Popup(u"センサーのリモート制御(&M)", {Item(kCmdRemoteSensorOn, u"オン(&O)"), Item(kCmdRemoteSensorOff, u"オフ(&F)")}),
           Popup(u"オプション(&O)",
                 {Item(kCmdLogSettings, u"ログ出力の設定(&L)..."), Item(kCmdFilterOption, u"フィルタオプション(&F)...")}),
           Popup(u"ヘルプ(&H)", {Item(kCmdVersion, u"バージョン情報(&A)...")})}};
}

MenuTemplate ContextMenu() {
  // The single popup is a wrapper with no caption: a context menu is shown from a popup, not from
  // a menu bar, so the entries have to sit one level down.
  return {kListContextMenu,
          {Popup(u"", {Item(kCmdNewUserContext, u"新規ユーザーの登録(&N)..."),
                       Item(kCmdAddFingerContext, u"指情報の追加(&A)..."),
                       Item(kCmdChangeFingerContext, u"指情報の変更(&C)..."),
                       Item(kCmdDeleteFingerContext, u"指情報の削除(&D)"), Separator(),
                       Item(kCmdEmergencyPasswordContext, u"緊急パスワードの設定(&E)..."),
                       Item(kCmdLogSettingsContext, u"ログ出力の設定(&L)..."),
                       Item(kCmdSwitchMethodContext, u"指静脈認証に変更(&S)"),
                       Item(kCmdUninstallPasswordContext, u"アンインストールパスワードの設定(&U)..."), Separator(),
                       Item(kCmdPracticeContext, u"練習認証(&P)"), Separator(),
                       Item(kCmdExitContext, u"終了(&X)")})}};
}

// Colours: 0 the background the image list masks out, then ink, skin,
// blue, red and gold.
constexpr std::uint8_t kInk = 1, kSkin = 2, kBlue = 3, kRed = 4, kGold = 5;

// Two bars crossing at (x + 24, 26), in the cell's lower right. Called after the figure, so that
// the plus lies on top of it.
void DrawPlus(BitmapPainter& painter, int x, std::uint8_t colour) {
  painter.FillRect(x + 22, 20, x + 26, 32, colour);
  painter.FillRect(x + 18, 24, x + 30, 28, colour);
}

void DrawPerson(BitmapPainter& painter, int x) {
  // Head and body share the centre line x + 14, and the body starts at 15, just below the head's
  // bottom edge of 14.
  painter.FillEllipse(x + 8, 2, x + 20, 14, kSkin);
  painter.FillRoundRect(x + 3, 15, x + 25, 30, 6, kBlue);
}

void DrawFinger(BitmapPainter& painter, int x) {
  painter.FillRoundRect(x + 7, 2, x + 17, 28, 5, kSkin);
  painter.FillRect(x + 9, 4, x + 15, 8, kInk);  // the nail
}

}  // namespace

std::vector<MenuTemplate> MainWindowMenus() { return {MenuBar(), ContextMenu()}; }

Bitmap DrawToolbarStrip() {
  // Five cells of 32 give a strip 160 wide and 32 high; the cell at index n starts at x = 32 * n,
  // which is where the 64, 96 and 128 below come from.
  Bitmap strip(kToolbarImageSize * kToolbarImageCount, kToolbarImageSize, 0);
  strip.palette[0] = 0xC0C0C0;
  strip.palette[kInk] = 0x202020;
  strip.palette[kSkin] = 0xF2C9A0;
  strip.palette[kBlue] = 0x3B6FB6;
  strip.palette[kRed] = 0xC8302C;
  strip.palette[kGold] = 0xD9A520;
  BitmapPainter painter(strip);
  DrawPerson(painter, 0);
  DrawPlus(painter, 0, kInk);
  DrawFinger(painter, 32);
  DrawPlus(painter, 32, kInk);
  // Shaft and point meet at (70, 26).
  painter.DrawLine(64 + 6, 26, 64 + 24, 8, 5, kGold);  // a pencil: its shaft and point
  painter.DrawLine(64 + 3, 29, 64 + 6, 26, 2, kInk);
  painter.DrawLine(96 + 6, 6, 96 + 26, 26, 4, kRed);
  painter.DrawLine(96 + 26, 6, 96 + 6, 26, 4, kRed);
  painter.FillEllipse(128 + 3, 4, 128 + 15, 16, kGold);  // a key: bow, shank and bit
  // The hole is painted in index 0, the masked colour, so the toolbar shows through; it has to
  // follow the bow.
  painter.FillEllipse(128 + 7, 8, 128 + 11, 12, 0);
  painter.DrawLine(128 + 13, 14, 128 + 27, 28, 3, kGold);
  // Starts on the shank, which passes through (128 + 22, 23), and leaves it at a right angle.
  painter.DrawLine(128 + 22, 23, 128 + 26, 19, 3, kGold);
  return strip;
}

}  // namespace torven::useradmin
