/*
 * Assembles two resource sets, one for the tile provider and one for the classic logon module.
 * Both start from the same shared texts; a flag then decides which module's texts are added and
 * whether the set gets tile pictures or dialogs with a logo. All texts are filed under Japanese.
 * Each accessor builds its set on the first call and returns the same constant object from then
 * on.
 */
#include "logon/resources/logon_resources.h"

#include <string_view>

#include "logon/resources/gina_templates.h"
#include "platform/ui/tile_pictures.h"

namespace torven::logon {
namespace {

using platform::ui::ResourceSet;
using platform::ui::TextTable;

TextTable SharedStrings() {
  return {
      {102, u"NORTAVI SOFT"},
      {103, u"QVX"},
      // Security-log codes: the server reads numbers, not words.
      {104, u"101"},
      {105, u"102"},
      {106, u"201"},
      {107, u"202"},
      {108, u"301"},
      {109, u"(ログオン先: %s  ユーザー名: %s  登録者名: %s)"},
      {501, u"指静脈認証に成功しました。Windows にログオンします。"},
      {502, u"認証に失敗しました。Windows にログオンできませんでした。"},
      {503, u"認証に成功しました。画面のロックを解除します。"},
      {504, u"認証に失敗しました。画面のロックを解除できませんでした。"},
      {505, u"緊急パスワードによる認証に成功しました。"},
      {506, u"緊急パスワードによる認証に失敗しました。"},
      {507, u"パスワードの変更に成功しました。"},
      {508, u"パスワードの変更に失敗しました。"},
      {509, u"Windows へのログオンは一定時間ロックされています。"},
      {901, u"フィルター条件に一致しましたが、認証を続行しました。(fc:%08x)"},
      {902, u"フィルター条件に一致しました。(fc:%08x)"},
      {903, u"登録されている指のうち %d 本がフィルター条件に一致しました。"},
      {1001, u"フィルター条件に一致しました。"},
      {602, u"%s\n\n詳細: %s"},
      {61441, u"緊急パスワードによる認証に失敗しました。"},
      {65281, u"ユーザー ID を入力してください。"},
      {65282, u"認証に失敗しました。"},
      {65283, u"パスワードの更新に失敗しました。"},
      {65284, u"認証に規定回数失敗したため、ロックされています。"},
  };
}

// The tile provider's own screens, tiles and finger watcher.
void AddCredProvStrings(TextTable& strings) {
  // Insert keeps an entry that is already there, so an id added here that the shared table also
  // uses would be dropped silently.
  strings.insert({
      {601, u"アカウントのパスワードの有効期限が切れています。パスワードを変更するには、[他の資格情報] をクリックするかキャンセルして、ユーザーを切り替えてからログオンしてください。"},
      {701, u"別のドメインにログオンするには"},
      {702, u"別のドメインにログオンするには、ドメイン名\\ドメインのユーザー名 を入力してください。\nこのコンピューターにログオンするには、%s\\ユーザー名 を入力してください。"},
      {801, u"指の検知を一時停止し、再開しました。"},
      {802, u"読み取りに失敗したため、指の検知を停止しました。"},
      {1101, u"ユーザー名"},
      {1102, u"パスワード"},
      {1103, u"ID と指静脈"},
      {1104, u"指静脈"},
      {1105, u"ID とパスワード"},
      {1106, u"緊急パスワード入力"},
      {1108, u"認証ロック"},
      {1110, u"ログオン先: %s"},
      {1111, u"別のドメインにログオンするには"},
      {1112, u"グループ名"},
      {1202, u"ユーザー名とログオン先を入力し、矢印ボタンを押して指を装置に置いてください。"},
      {1203, u"矢印ボタンを押して指を装置に置いてください。"},
      {1204, u"このコンピューターはロックされています。"},
      {1205, u"利用できる認証方法がありません。"},
      {1206, u"ユーザー名とログオン先を入力し、矢印ボタンを押して指を装置に置いてください。"},
      {1207, u"矢印ボタンを押して指を装置に置いてください。"},
      {1208, u"ユーザー認証を行います。"},
      {1209, u"認証に規定回数失敗したため、しばらくログオンできません。"},
      {1210, u"緊急パスワードを入力し、矢印ボタンを押してください。"},
      {1211, u"何も入力せずに矢印ボタンを押すと、前の画面に戻ります。"},
      {1212, u"グループ名を入力し、矢印ボタンを押して指を装置に置いてください。"},
      {1213, u"グループ名を入力し、矢印ボタンを押して指を装置に置いてください。"},
  });
}

// Each event id shows its one inserted string as it was written.
TextTable EventMessages() {
  // The four ids differ only in their top two bits, the severity field of a Windows message id, so
  // there is one entry for each severity.
  return {{0x00000000, u"%1\r\n"}, {0x40000000, u"%1\r\n"}, {0x80000000, u"%1\r\n"}, {0xC0000000, u"%1\r\n"}};
}

ResourceSet::Contents ModuleContents(std::u16string_view application, bool credprov) {
  // The shared texts must come first, since AddGinaStrings reads some of them and replaces others.
  TextTable strings = SharedStrings();
  if (credprov) {
    AddCredProvStrings(strings);
  } else {
    AddGinaStrings(strings);
  }
  strings.emplace(110, application);
  ResourceSet::Contents contents;
  contents.texts.emplace(platform::ui::kLanguageJapanese, platform::ui::LanguageTexts{std::move(strings), EventMessages()});
  if (credprov) {
    contents.bitmaps = platform::ui::TilePictureDrawings();
  } else {
    contents.dialogs = GinaDialogTemplates();
    // Hands over the drawing function itself, not a finished bitmap, so nothing is painted here.
    contents.bitmaps.emplace(kGinaLogoBitmap, DrawGinaLogo);
  }
  return contents;
}

}  // namespace

// The local static is built once, even if several threads make the first call together, and the
// reference stays valid until the program or module shuts its statics down.
const ResourceSet& CredProvResources() {
  static const ResourceSet resources(ModuleContents(u"Torven CredProv", true));
  return resources;
}

// Kept apart from the tile provider's set because the same id can mean different texts: 602 is a
// two-part format there and a finger detection message here.
const ResourceSet& GinaResources() {
  static const ResourceSet resources(ModuleContents(u"Torven GINA", false));
  return resources;
}

}  // namespace torven::logon
