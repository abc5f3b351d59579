// "SharedText.dll": the texts of the suite's message numbers (61441 and up)
// that no server carries in its own string table, for error descriptions.
#include "platform/data_modules/data_module_texts.h"

namespace torven::platform {

const ui::TextsByLanguage& DataModuleTexts() {
  static const ui::TextsByLanguage texts{
      {ui::kLanguageJapanese,
       {{
            {61441, u"指静脈センサーが接続されていません。"},
            {61442, u"ファイルが壊れています。アプリケーションをアンインストールしてから再度インストールしてください。"},
            {61443, u"指静脈認証に失敗しました。"},
            {61444, u"指静脈の登録に失敗しました。"},
            {61445, u"利用者データベースを読み込めません。"},
        },
        {}}},
  };
  return texts;
}

}  // namespace torven::platform
