// The administration's string table, in Japanese.
#include "useradmin/resources/useradmin_resources.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {

// Each row pairs a string id with its UTF-16 text, and the table is built and returned by value.
// Code that looks a text up knows only the id, so a wording can change here without touching its
// users. The finger names are the exception: GetFingerIndex compares whole strings to turn a name
// back into a position, so the ten finger texts must stay different from one another. If two were
// alike, its search would stop at the lower position.
platform::ui::TextTable UserAdminStrings() {
  // Rows with placeholders are patterns, and their placeholders must keep the number, order and
  // type of the arguments given to them. The account line takes the logon destination, then the
  // user name, then the registrant name. %08x pads to eight hexadecimal digits, so 0x1f shows as
  // 0000001f. Neighbouring literals without a comma between them join into one text, which is how
  // the longer questions span source lines; their line breaks come only from \n.
  return {
      {kIdsColumnRegistrantName, u"登録者名"},
      {kIdsColumnUserName, u"ユーザー名"},
      {kIdsColumnLogonTo, u"ログオン先"},
      {kIdsColumnRights, u"権限"},
      {kIdsColumnFinger, u"指"},
      {kIdsColumnVerification, u"1:1認証"},
      {kIdsColumnIdentification, u"1:N認証"},
      {kIdsColumnRemarks, u"備考"},
      {kIdsColumnRecordNumber, u"レコード番号"},
      {kIdsColumnWindowsPassword, u"Windowsパスワード"},
      {kIdsColumnDirectoryName, u"Active Directory指定"},
      {kIdsColumnSecurityLevel, u"セキュリティレベル"},
      {kIdsInitializationFailed, u"アプリケーションを初期化できませんでした。"},
      {kIdsErrorOccurred, u"エラーが発生しました。"},
      {kIdsLogSettingsUnreadable, u"ログ出力設定を読み込めませんでした。"},
      {kIdsRestartToApplyMethod,
       u"認証方式が変更されました。\n変更を有効にするには、コンピューターの再起動が必要です。\n今すぐ再起動しますか？"},
      {kIdsRunningInOtherSession, u"他のユーザーがこのアプリケーションを実行中です。\nアプリケーションを終了します。"},
      {kIdsConfirmExit, u"ユーザー管理を終了しますか？"},
      {kIdsItemsNotEntered, u"入力されていない項目があります。"},
      {kIdsFilterConditionMatched, u"フィルター条件に一致しました。"},
      {kIdsKeepFilteredFinger,
       u"この指はフィルター条件に該当したため、1:N認証には使用できません。\n別の指を登録することをお勧めします。\n"
       u"この指を登録しますか？"},
      {kIdsNoUsableAdministrator,
       u"管理者権限で本プログラムを起動できる指が登録されていないか、使用できる指がありません。\n"
       u"このまま終了すると、次回は指静脈認証で本プログラムを起動できません。\n終了しますか？"},
      {kIdsGeneralUser, u"一般ユーザー"},
      {kIdsAdministrator, u"管理者"},
      {kIdsThisComputerSuffix, u"(このコンピューター)"},
      {kIdsRightThumb, u"右手親指"},
      {kIdsRightIndexFinger, u"右手人差し指"},
      {kIdsRightMiddleFinger, u"右手中指"},
      {kIdsRightRingFinger, u"右手薬指"},
      {kIdsRightLittleFinger, u"右手小指"},
      {kIdsLeftThumb, u"左手親指"},
      {kIdsLeftIndexFinger, u"左手人差し指"},
      {kIdsLeftMiddleFinger, u"左手中指"},
      {kIdsLeftRingFinger, u"左手薬指"},
      {kIdsLeftLittleFinger, u"左手小指"},
      {kIdsMarkYes, u"○"},
      {kIdsMarkNo, u"×"},
      {kIdsIdAndFingerVeinTab, u"ID と指静脈"},
      {kIdsFingerVeinTab, u"指静脈"},
      {kIdsStartupPreprocessing, u"起動前処理"},
      {kIdsStartupAuthentication, u"起動時認証"},
      {kIdsStartupAuthSucceeded, u"ユーザー管理の起動時認証に成功しました。%s"},
      {kIdsNotRecognised, u"ユーザー名が認識されなかったか、指静脈認証に失敗しました。"},
      {kIdsEndProcessing, u"終了処理"},
      {kIdsEndedNormally, u"正常に終了しました。"},
      {kIdsAccountLine, u"(ログオン先: %s  ユーザー名: %s  登録者名: %s)"},
      {kIdsEmergencyAuthentication, u"緊急パスワード認証"},
      {kIdsFilterWarningContinued, u"フィルター条件に一致しましたが、認証を続行しました。(fc:%08x)"},
      {kIdsFilterRejected, u"フィルター条件に一致しました。(fc:%08x)"},
      {kIdsFingersExcluded, u"登録されている指のうち %d 本がフィルター条件に一致しました。"},
      {kIdsLogonToListFailed, u"ログオン先の一覧を取得できませんでした。"},
      {kIdsNotAdministrator, u"このユーザーには管理者権限がありません。"},
      {kIdsEmergencyAuthFailed, u"緊急パスワードによる認証に失敗しました。"},
      {kIdsServerProductInstalled, u"認証サーバーがインストールされているため、このプログラムは起動できません。"},
  };
}

}  // namespace torven::useradmin
