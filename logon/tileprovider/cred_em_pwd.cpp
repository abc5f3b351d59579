/*
 * Checks the emergency key typed into the password field and acts on the outcome. GetSerialization
 * either leaves for other tiles or submits an empty logon; in that case the text from the key
 * check waits in status_text_ until LogonUI calls ReportResult with the refusal.
 */
#include "logon/tileprovider/cred_em_pwd.h"

#include "logon/common/settings/gina_setting.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "platform/session.h"

namespace torven {

using com::HRESULT;

HRESULT CredEmPwd::Initialize(LogonTileProvider* provider, CPUS scenario, const TileTexts& texts) {
  set_submit_neighbour(tiles::SubmitNeighbourOfKind(tiles::kKindEmergency, false));
  set_bitmap_id(tiles::BitmapOfKind(tiles::kKindEmergency));
  return CredBase::Initialize(provider, scenario, tiles::StatesOfKind(tiles::kKindEmergency, false), texts);
}

HRESULT CredEmPwd::SetSelected(com::BOOL* auto_logon) {
  // Selecting the tile again starts a new attempt, so the next submit checks the key.
  submitted_ = false;
  return CredBase::SetSelected(auto_logon);
}

HRESULT CredEmPwd::GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR*, CPSI*) {
  if (response == nullptr || serialization == nullptr) return com::E_INVALIDARG;
  *response = com::CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  if (submitted_) {
    *response = com::CPGSR_RETURN_CREDENTIAL_FINISHED;
    return com::S_OK;
  }
  LogonTileProvider* owner = provider();
  if (owner == nullptr) return com::E_UNEXPECTED;
  const SecureString key = field_text(tiles::kPassword);
  if (key.IsEmpty()) {
    owner->ReturnToNormalTiles();
    return com::S_OK;
  }
  // Nonzero means the key was refused, and status_text_ then holds the text to show.
  if (MHubCredProv().CheckEmergencyKey(key.view(), status_text_) != 0) {
    submitted_ = true;
    return BuildSerialization(response, serialization, u"", u"", u"");
  }
  // The use of the key is recorded only for a logon at the computer itself, not for an unlock or a
  // remote session. CredModalHub sets the mark back to 0 after a successful logon of its own.
  if (scenario() == com::CPUS_LOGON && !platform::IsRemoteSession()) {
    static_cast<void>(MHubCredProvSetting().SetEmergencyKeyUsed(1));
  }
  owner->ShowWrappedPasswordTiles();
  return com::S_OK;
}

HRESULT CredEmPwd::ReportResult(com::LONG status, com::LONG, com::LPWSTR* status_text, CPSI* status_icon) {
  // An NTSTATUS is negative when it is an error, so successes and plain information need no text.
  if (status >= 0) return com::S_OK;
  return ReportFailure(status_text_, status_text, status_icon);
}

}  // namespace torven
