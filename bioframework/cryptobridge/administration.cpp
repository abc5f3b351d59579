/*
 * Holds the opening checks shared by administration calls, and the removal of an application's
 * key. BeginSettingsChange builds on BeginAdministration, and each check returns its own code at
 * the first failure. DeleteParameter points the context at the application itself and skips both
 * the administrator text and the restriction mode.
 */
#include "bioframework/cryptobridge/administration.h"

#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/restriction.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/text_arguments.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

BioAPI_RETURN BeginAdministration(CAppContext& context, const char* name, const char* administrator_text) {
  // The context moves before the text is checked, so a refused text still leaves it at the new
  // application.
  if (!context.SetApplication(name)) return NVCB_CANNOT_DO;
  if (!CheckAdministratorText(administrator_text)) return NVCB_BAD_ADMINISTRATOR_TEXT;
  return BioAPI_OK;
}

BioAPI_RETURN BeginSettingsChange(CAppContext& context, const char* name, const char* administrator_text) {
  if (BioAPI_RETURN code = BeginAdministration(context, name, administrator_text)) return code;
  // Without the password no setting can be read or written: say so, rather
  // than "not permitted" from a mode that could not be read.
  if (!context.has_password()) return NVCB_CANNOT_DO;
  // GetRestrictionMode answers -1 when the key or value cannot be read, which also ends as not
  // permitted.
  return context.GetRestrictionMode() == kModeForSettingKeys ? BioAPI_OK : NVCB_NOT_PERMITTED;
}

BioAPI_RETURN DeleteParameter(CAppContext& context, const char* name) {
  if (BioAPI_RETURN code = CheckTextArguments({{name, NVCB_BAD_APPLICATION_NAME}})) return code;
  if (!context.SetApplication(name)) return NVCB_CANNOT_DO;
  const std::string path = context.ApplicationKeyPath();
  CRegCtrl key;
  if (!key.Open(path, false, platform::registry::Access::kAll)) return NVCB_NO_APPLICATION_KEY;
  (void)key.DeleteKey(path + "\\" + kUserInfoKeyName);
  // The UserInfo subkey goes first because the registry does not delete a key that still has
  // subkeys. Its result is dropped, and this delete alone decides the answer.
  return key.DeleteKey(path) ? BioAPI_OK : NVCB_NO_APPLICATION_KEY;
}

}  // namespace torven::cryptobridge
