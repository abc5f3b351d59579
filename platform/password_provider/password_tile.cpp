/*
 * Keeps what a person types into one tile in texts_ and turns it into a credential for LogonUI.
 * Text comes in through SetStringValue, GetSerialization packs it, and ReportResult brings back
 * the outcome, which may switch change_mode_. That flag decides which fields are shown and
 * editable and whether a submission takes the SerializeChange path. When events_ is set, changes
 * the tile makes itself are sent to LogonUI, so the screen and texts_ stay in step.
 */
#include "platform/password_provider/password_tile.h"

#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "platform/password_provider/serialization.h"
#include "platform/ui/picture.h"
#include "platform/ui/tile_pictures.h"

namespace torven::platform::password_provider {
namespace {

using namespace com;

constexpr char16_t kOtherUser[] = u"Other user";
constexpr char16_t kExpiredText[] =
    u"The password for this account has expired or must be changed. Type the old password and a new one twice.";
constexpr char16_t kMismatchText[] = u"The new passwords do not match.";
constexpr char16_t kChangedText[] = u"Your password has been changed.";

// Eight digits, highest first, leading zeros kept: the shifts run 28, 24 and so on down to 0, so
// 0x1F becomes "0x0000001F".
std::u16string Hex32(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// What a person reads for a refused logon or change.
std::u16string RefusalText(lsa::NTSTATUS status, lsa::NTSTATUS substatus) {
  // The substatus only matters for a logon failure and an account restriction; SerializeChange
  // passes 0, so a restriction there reads as "may not log on now".
  switch (status) {
    case lsa::STATUS_LOGON_FAILURE:
      return substatus == lsa::STATUS_WRONG_PASSWORD ? u"The user name or password is incorrect."
                                                      : u"Only the person who locked this computer can unlock it.";
    case lsa::STATUS_WRONG_PASSWORD: return u"The old password is incorrect.";
    case lsa::STATUS_NO_SUCH_USER: return u"The user name is not known.";
    case lsa::STATUS_ACCOUNT_RESTRICTION:
      return substatus == lsa::STATUS_ACCOUNT_DISABLED ? u"This account has been disabled."
                                                        : u"This account may not log on now.";
    case lsa::STATUS_ACCOUNT_LOCKED_OUT: return u"This account is locked out and may not log on.";
    case lsa::STATUS_LOGON_TYPE_NOT_GRANTED: return u"This account may not log on at this computer.";
    case lsa::STATUS_NO_SUCH_LOGON_SESSION: return u"This computer is not locked.";
    default: return u"The logon failed (" + Hex32(status) + u").";
  }
}

// Either output may be null and is then skipped. Empty text leaves *status_text null; other text
// becomes a copy the caller frees, and a failed copy is the one error returned.
HRESULT Report(std::u16string_view text, CREDENTIAL_PROVIDER_STATUS_ICON icon, LPWSTR* status_text,
               CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) {
  if (status_icon != nullptr) *status_icon = icon;
  if (status_text == nullptr) return S_OK;
  *status_text = nullptr;
  return text.empty() ? S_OK : SHStrDupW(std::u16string(text).c_str(), status_text);
}

}  // namespace

PasswordTile::PasswordTile(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, std::u16string name)
    : scenario_(scenario), fixed_name_(std::move(name)) {
  // NameTyped() reads fixed_name_, which the initializer list has already set. An empty name gives
  // the title "Other user" and an empty user name field.
  texts_[kFieldTitle] = SecureU16String(NameTyped() ? std::u16string_view(kOtherUser) : fixed_name_);
  texts_[kFieldUserName] = SecureU16String(fixed_name_);
  texts_[kFieldSubmit] = u"Submit";
  change_mode_ = scenario == CPUS_CHANGE_PASSWORD;
}

PasswordTile::~PasswordTile() = default;

// The password can be typed in either mode, the name only where it is not fixed, the new passwords
// only in change mode. SetStringValue refuses whatever this rejects.
bool PasswordTile::Editable(DWORD field) const {
  if (field == kFieldUserName) return NameTyped();
  if (field == kFieldPassword) return true;
  return change_mode_ && (field == kFieldNewPassword || field == kFieldConfirmPassword);
}

HRESULT PasswordTile::Advise(ICredentialProviderCredentialEvents* events) {
  events_ = ComPtr<ICredentialProviderCredentialEvents>(events);
  return S_OK;
}

HRESULT PasswordTile::UnAdvise() {
  events_.Reset();
  return S_OK;
}

HRESULT PasswordTile::SetSelected(BOOL* auto_logon) {
  if (auto_logon == nullptr) return E_INVALIDARG;
  *auto_logon = 0;
  return S_OK;
}

HRESULT PasswordTile::SetDeselected() {
  // Passwords do not outlive the selection, but a typed user name and change_mode_ do.
  for (DWORD field : {kFieldPassword, kFieldNewPassword, kFieldConfirmPassword}) ClearField(field);
  return S_OK;
}

HRESULT PasswordTile::GetFieldState(DWORD field, CREDENTIAL_PROVIDER_FIELD_STATE* state,
                                    CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) {
  if (field >= kFieldCount || state == nullptr || interactive == nullptr) return E_INVALIDARG;
  *interactive = CPFIS_NONE;
  switch (field) {
    case kFieldImage:
    case kFieldTitle: *state = CPFS_DISPLAY_IN_BOTH; break;
    case kFieldUserName: *state = NameTyped() ? CPFS_DISPLAY_IN_SELECTED_TILE : CPFS_HIDDEN; break;
    case kFieldNewPassword:
    case kFieldConfirmPassword: *state = change_mode_ ? CPFS_DISPLAY_IN_SELECTED_TILE : CPFS_HIDDEN; break;
    default: *state = CPFS_DISPLAY_IN_SELECTED_TILE; break;
  }
  // One field gets the focus: the name where it has to be typed, otherwise the password, also in
  // change mode.
  const DWORD focus = NameTyped() ? kFieldUserName : kFieldPassword;
  if (field == focus) *interactive = CPFIS_FOCUSED;
  return S_OK;
}

HRESULT PasswordTile::GetStringValue(DWORD field, LPWSTR* value) {
  if (field >= kFieldCount || value == nullptr) return E_INVALIDARG;
  return SHStrDupW(texts_[field].c_str(), value);
}

HRESULT PasswordTile::GetBitmapValue(DWORD field, HBITMAP* bitmap) {
  if (field != kFieldImage || bitmap == nullptr) return E_INVALIDARG;
  // Built on the first call and shared by the tiles from then on.
  static const ui::ResourceSet pictures(ui::ResourceSet::Contents{{}, {}, ui::TilePictureDrawings()});
  *bitmap = ui::LoadBitmapW(pictures, ui::kTileBitmapIdAndPassword);
  return *bitmap != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PasswordTile::GetCheckboxValue(DWORD, BOOL*, LPWSTR*) { return E_NOTIMPL; }

// The button sits beside the last password box shown, so its place depends on change_mode_.
HRESULT PasswordTile::GetSubmitButtonValue(DWORD field, DWORD* adjacent_to) {
  if (field != kFieldSubmit || adjacent_to == nullptr) return E_INVALIDARG;
  *adjacent_to = change_mode_ ? kFieldConfirmPassword : kFieldPassword;
  return S_OK;
}

HRESULT PasswordTile::GetComboBoxValueCount(DWORD, DWORD*, DWORD*) { return E_NOTIMPL; }
HRESULT PasswordTile::GetComboBoxValueAt(DWORD, DWORD, LPWSTR*) { return E_NOTIMPL; }
HRESULT PasswordTile::SetCheckboxValue(DWORD, BOOL) { return E_NOTIMPL; }
HRESULT PasswordTile::SetComboBoxSelectedValue(DWORD, DWORD) { return E_NOTIMPL; }
HRESULT PasswordTile::CommandLinkClicked(DWORD) { return E_NOTIMPL; }

HRESULT PasswordTile::SetStringValue(DWORD field, LPCWSTR value) {
  // An empty string is accepted, a null one is not. No event is sent, since the text came from the
  // caller.
  if (field >= kFieldCount || value == nullptr || !Editable(field)) return E_INVALIDARG;
  texts_[field] = value;
  return S_OK;
}

void PasswordTile::ClearField(DWORD field) {
  texts_[field].clear();
  if (events_) events_->SetFieldString(this, field, u"");
}

// The new passwords are cleared in both directions, but kFieldPassword is left alone: after an
// expired logon the password just typed serves as the old one.
void PasswordTile::SetChangeMode(bool on) {
  change_mode_ = on;
  for (DWORD field : {kFieldNewPassword, kFieldConfirmPassword}) {
    ClearField(field);
    if (events_) events_->SetFieldState(this, field, on ? CPFS_DISPLAY_IN_SELECTED_TILE : CPFS_HIDDEN);
  }
}

HRESULT PasswordTile::GetSerialization(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                       CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                                       LPWSTR* status_text, CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) {
  if (response == nullptr || serialization == nullptr) return E_INVALIDARG;
  *response = CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  // Resets the optional outputs first, so paths that add no message return null text and no icon.
  Report(u"", CPSI_NONE, status_text, status_icon);
  if (change_mode_) return SerializeChange(response, serialization, status_text, status_icon);
  const HRESULT hr = SerializeLogon(scenario_, SplitTypedName(texts_[kFieldUserName]), texts_[kFieldPassword],
                                    serialization);
  if (SUCCEEDED(hr)) *response = CPGSR_RETURN_CREDENTIAL_FINISHED;
  return hr;
}

HRESULT PasswordTile::SerializeChange(CREDENTIAL_PROVIDER_GET_SERIALIZATION_RESPONSE* response,
                                      CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization,
                                      LPWSTR* status_text, CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) {
  // Checked before anything is sent. Report's S_OK together with NOT_FINISHED keeps the person at
  // the tile with the message.
  if (texts_[kFieldNewPassword] != texts_[kFieldConfirmPassword]) {
    return Report(kMismatchText, CPSI_ERROR, status_text, status_icon);
  }
  const LogonName name = SplitTypedName(texts_[kFieldUserName]);
  HRESULT hr = S_OK;
  // Here the change is only packed; carrying it out is left to whoever receives the request.
  if (scenario_ == CPUS_CHANGE_PASSWORD) {
    hr = SerializePasswordChange(name, texts_[kFieldPassword], texts_[kFieldNewPassword], serialization);
  } else {
    // After an expired logon: change first, then log on with the new password.
    const lsa::NTSTATUS changed = lsa::ChangeAccountPassword(name.domain, name.user, texts_[kFieldPassword],
                                                             texts_[kFieldNewPassword]);
    if (changed != lsa::STATUS_SUCCESS) return Report(RefusalText(changed, 0), CPSI_ERROR, status_text, status_icon);
    // The account already has the new password by now, so the logon must carry that one and not
    // the old.
    hr = SerializeLogon(scenario_, name, texts_[kFieldNewPassword], serialization);
  }
  if (SUCCEEDED(hr)) *response = CPGSR_RETURN_CREDENTIAL_FINISHED;
  return hr;
}

HRESULT PasswordTile::ReportResult(LONG status, LONG substatus, LPWSTR* status_text,
                                   CREDENTIAL_PROVIDER_STATUS_ICON* status_icon) {
  const auto nt_status = static_cast<lsa::NTSTATUS>(status);
  const auto nt_substatus = static_cast<lsa::NTSTATUS>(substatus);
  if (nt_status == lsa::STATUS_SUCCESS) {
    // Saved first because SetChangeMode resets the flag that picks the message.
    const bool changed = change_mode_;
    if (changed && scenario_ != CPUS_CHANGE_PASSWORD) SetChangeMode(false);
    return Report(changed ? kChangedText : u"", changed ? CPSI_SUCCESS : CPSI_NONE, status_text, status_icon);
  }
  // Has to come before the general refusal: expiry arrives as a substatus, a required change as
  // the status itself, and returning here keeps kFieldPassword filled for the change.
  if (nt_substatus == lsa::STATUS_PASSWORD_EXPIRED || nt_status == lsa::STATUS_PASSWORD_MUST_CHANGE) {
    SetChangeMode(true);
    return Report(kExpiredText, CPSI_WARNING, status_text, status_icon);
  }
  // Only this password goes; in change mode the new ones stay typed.
  ClearField(kFieldPassword);
  return Report(RefusalText(nt_status, nt_substatus), CPSI_ERROR, status_text, status_icon);
}

}  // namespace torven::platform::password_provider
