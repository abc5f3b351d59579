#include "signon/resources/vaultrix_resources.h"

namespace torven::signon {

namespace ui = platform::ui;

const ui::ResourceSet& VaultrixResources() {
  static const ui::ResourceSet resources([] {
    ui::ResourceSet::Contents contents;
    contents.texts[ui::kLanguageJapanese].strings = {
        {kIdsMutexName, u"9vw60367o33wo707891814ckh65257669t1260092i274hfr49497n80"},
        // The application object's class id, which is also the key text of
        // the data files of the first format.
        {kIdsBuiltinKeyText, u"{7C1D3E90-A6B2-4F58-9D04-E2B7C61F83A5}"},
        {kIdsCompanyFolder, u"NortaviSoft"},
        {kIdsProductFolder, u"Torven"},
        {kIdsLegacyAppDataFile, u"Vaultrix.dat"},
        {kIdsLegacyProcDataFile, u"VxProc.dat"},
        {kIdsAppDataFile, u"Vaultrix2.dat"},
        {kIdsProcDataFile, u"VxProc2.dat"},
        {kIdsProgramTitle, u"パスワード代行入力"},
    };
    return contents;
  }());
  return resources;
}

}  // namespace torven::signon
