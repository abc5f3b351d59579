/*
 * Builds the library's string and message tables on first use and returns the same set from then
 * on. Message lookups and event-log texts both draw on these strings, so an id changed here must
 * change in the header's constants too.
 */
#include "signon/msg/vaultrix_msg_resources.h"

namespace torven::signon {

namespace ui = platform::ui;

const ui::ResourceSet& VaultrixMsgResources() {
  static const ui::ResourceSet resources([] {
    ui::ResourceSet::Contents contents;
    // The first list is the string table, the second the message table. Apart from the source
    // name, string ids run from 61441 (0xF001) to 65283 (0xFF03), inside the range MessageText
    // recognises. The %s places must keep the order in which the callers pass their arguments.
    contents.texts[ui::kLanguageJapanese] = {
        {
            {kIdsEventSource, u"Vaultrix"},
            {kIdsAlreadyRunning, u"パスワード代行入力は既に起動しています。"},
            {kIdsOleInitFailed, u"OLE ライブラリの初期化に失敗しました。"},
            {61443, u"ユーザー情報の取得に失敗しました。"},
            {61444, u"対象のウィンドウが見つかりませんでした。"},
            {61445, u"ボタンを特定できません。"},
            {kIdsAuthFailed, u"認証に失敗しました。"},
            {61447, u"緊急パスワードの認証に失敗しました。"},
            {kIdsSignOnSucceeded, u"認証成功: パスワード代行入力での認証に成功しました。"},
            {kIdsSignOnFailed, u"認証失敗: パスワード代行入力での認証に失敗しました。"},
            {kIdsRegistrationDetail, u"(登録情報名:%s, 登録者名:%s, 備考:%s)"},
            {kIdsRegistrationName, u"(登録情報名:%s)"},
            {61452, u"登録情報のダウンロードに成功しました。"},
            {61453, u"全角文字は入力できません。"},
            {61454, u"これ以上登録できません。"},
            {kIdsDownloadFailed, u"登録情報のダウンロードに失敗しました。"},
            {61456, u"同じ情報が既に存在するため、変更できません。"},
            {61457, u"ファイルが破損しています。アプリケーションをアンインストールしてから、再度インストールしてください。"},
            {kIdsSettingsAuthSucceeded, u"認証成功: 設定変更時の認証に成功しました。"},
            {kIdsSettingsAuthFailed, u"認証失敗: 設定変更時の認証に失敗しました。"},
            {kIdsInvalidStartParameter, u"起動パラメーターが正しくありません。"},
            {65281, u"次の登録情報を削除します。よろしいですか?"},
            {65282, u"次の入力情報を削除します。よろしいですか?"},
            {65283, u"既に登録されています。上書きしますか?"},
        },
        {
            {kVaultrixSuccessEventId, u"%1\r\n"},
            {kVaultrixInformationEventId, u"%1\r\n"},
            {kVaultrixWarningEventId, u"%1\r\n"},
            {kVaultrixErrorEventId, u"%1\r\n"},
        },
    };
    return contents;
  }());
  return resources;
}

}  // namespace torven::signon
