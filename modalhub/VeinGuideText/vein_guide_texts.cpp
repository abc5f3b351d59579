// "VeinGuideText.dll": the descriptions of the framework codes the finger-vein
// device adapter records, string number = the code's low 16 bits.
#include "platform/data_modules/data_module_texts.h"

namespace torven::platform {

// BioApiErrorDescription asks for these texts by code AND 0xFFFF, so a framework code ending in
// 0x010E gets the time-out sentence. Both languages list the same 16 numbers; a number added to
// one needs its counterpart in the other, or that language has no text for the code. The adapter
// also acts on two of them: 0x0023 makes WaitForDetectFinger return S_FALSE, and 0x0704 stops the
// LED and buzzer controls, so their wording should keep matching that behaviour.
const ui::TextsByLanguage& DataModuleTexts() {
  // Built at the first call, once even when several threads arrive together, and kept until the
  // process ends, so the returned reference outlives the call.
  static const ui::TextsByLanguage texts{
      {ui::kLanguageJapanese,
       {{
            {0x0023, u"指静脈センサーが応答しません。もう一度指を置いてください。"},
            {0x0101, u"生体認証フレームワークで内部エラーが発生しました。"},
            {0x0102, u"メモリが不足しています。"},
            {0x0108, u"生体認証の処理に失敗しました。"},
            {0x010B, u"データが正しくありません。"},
            {0x010C, u"指静脈を読み取れませんでした。"},
            {0x010E, u"指が置かれないまま時間切れになりました。"},
            {0x010F, u"登録データが正しくありません。"},
            {0x0118, u"操作が取り消されました。"},
            {0x0119, u"指静脈センサーは他のプログラムが使用中です。"},
            {0x011A, u"指静脈センサーに接続されていません。"},
            {0x011B, u"生体認証フレームワークが初期化されていません。"},
            {0x0202, u"生体認証サービスプロバイダーを読み込めません。"},
            {0x0203, u"生体認証サービスプロバイダーが読み込まれていません。"},
            {0x0205, u"指静脈センサーが見つかりません。"},
            {0x0704, u"この操作は指静脈センサーでは使用できません。"},
        },
        {}}},
      {ui::kLanguageEnglishUs,
       {{
            {0x0023, u"The finger-vein sensor did not answer. Place your finger again."},
            {0x0101, u"An internal error occurred in the biometric framework."},
            {0x0102, u"Not enough memory."},
            {0x0108, u"The biometric operation failed."},
            {0x010B, u"The data is not valid."},
            {0x010C, u"The finger vein could not be read."},
            {0x010E, u"No finger was placed before the time ran out."},
            {0x010F, u"The enrolled data is not valid."},
            {0x0118, u"The operation was cancelled."},
            {0x0119, u"The finger-vein sensor is in use by another program."},
            {0x011A, u"No finger-vein sensor is attached."},
            {0x011B, u"The biometric framework is not initialised."},
            {0x0202, u"The biometric service provider could not be loaded."},
            {0x0203, u"The biometric service provider is not loaded."},
            {0x0205, u"The finger-vein sensor was not found."},
            {0x0704, u"The finger-vein sensor does not support this operation."},
        },
        {}}},
  };
  return texts;
}

}  // namespace torven::platform
