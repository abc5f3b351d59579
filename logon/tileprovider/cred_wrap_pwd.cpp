/*
 * Forwards nearly every LogonUI call to one tile of the Windows password provider and adds
 * behaviour around the result of a logon. ReportResult decides what comes next: it records an
 * expired password, or a refused logon of a handed account, in two flags that later calls act on.
 * SetSelected and GetSerialization use the second flag to lead LogonUI back to the provider's own
 * tiles, and a later success uses the first to pass the changed password on. Without a wrapped
 * tile the forwarded calls answer E_UNEXPECTED, while Advise and UnAdvise still succeed.
 */
#include "logon/tileprovider/cred_wrap_pwd.h"

#include "logon/common/module_resources.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/cred_base.h"
#include "logon/tileprovider/logon_serialization.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "logon/tileprovider/provider_ids.h"
#include "logon/tileprovider/wrp_cred_events.h"
#include "platform/com/object.h"
#include "platform/com/task_memory.h"
#include "platform/password_provider.h"
#include "platform/secure_bytes.h"

namespace torven {

using com::DWORD;
using com::HRESULT;

namespace {

// Windows keeps string resource ids within 16 bits, so a pointer value such as 0x044D means string
// 1101 and must be neither read as text nor freed.
constexpr std::uintptr_t kMaxResourceId = 0xFFFF;

}  // namespace

// The text belongs to the caller once GetStringValue succeeds, so it is copied, overwritten and
// then freed. A failed call and a null value both give an empty result, which callers cannot tell
// from an empty field.
SecureString ReadWrappedField(com::ICredentialProviderCredential& credential, DWORD field) {
  com::LPWSTR value = nullptr;
  if (com::FAILED(credential.GetStringValue(field, &value)) || value == nullptr) return {};
  const auto id = reinterpret_cast<std::uintptr_t>(value);
  if (id <= kMaxResourceId) return SecureString(logon::LoadModuleString(static_cast<std::uint32_t>(id)));
  SecureString text(value);
  // The length comes from the copy, so the copy has to be made before the wipe. Eight characters
  // mean 16 bytes overwritten; the terminator holds nothing to hide.
  platform::SecureWipe(value, text.GetLength() * sizeof(char16_t));
  com::CoTaskMemFree(value);
  return text;
}

void* CredWrapPwd::FindInterface(const com::IID& iid) {
  return com::InterfaceFor<com::ICredentialProviderCredential>(this, iid);
}

CredWrapPwd::~CredWrapPwd() { DropEvents(); }

HRESULT CredWrapPwd::Initialize(LogonTileProvider* provider, CPUS scenario,
                                com::ICredentialProviderCredential* wrapped, DWORD field_count) {
  provider_ = provider;
  wrapped_ = com::ComPtr<com::ICredentialProviderCredential>(wrapped);
  scenario_ = scenario;
  field_count_ = field_count;
  return com::S_OK;
}

// Unbind comes before the release because the wrapped tile can hold its own reference to the event
// object, which then outlives the one dropped here and was bound to this tile.
void CredWrapPwd::DropEvents() {
  if (wrapper_events_) wrapper_events_->Unbind();
  wrapper_events_.Reset();
  events_.Reset();
}

HRESULT CredWrapPwd::Advise(com::ICredentialProviderCredentialEvents* events) {
  // A second Advise without an UnAdvise between them first undoes the earlier binding.
  DropEvents();
  events_ = com::ComPtr<com::ICredentialProviderCredentialEvents>(events);
  com::ComPtr<com::ICredentialProviderCredentialEvents> made;
  const HRESULT hr = com::ComObject<WrpCredEvents>::Create(&made);
  if (com::FAILED(hr)) return hr;
  // Detach and Attach move the one reference from the interface pointer to the typed pointer, so
  // the count stays the same.
  wrapper_events_ = com::ComPtr<WrpCredEvents>::Attach(static_cast<WrpCredEvents*>(made.Detach()));
  // The binding is in place before the wrapped tile gets the object, since that tile may raise
  // events as soon as it is advised.
  wrapper_events_->Bind(this, events_.get());
  return wrapped_ ? wrapped_->Advise(wrapper_events_.get()) : com::S_OK;
}

HRESULT CredWrapPwd::UnAdvise() {
  // The wrapped tile lets go of the event object before the object is unbound. Its result is
  // ignored because the events are dropped in either case.
  if (wrapped_) static_cast<void>(wrapped_->UnAdvise());
  DropEvents();
  return com::S_OK;
}

HRESULT CredWrapPwd::SetSelected(com::BOOL* auto_logon) {
  if (!wrapped_) return com::E_UNEXPECTED;
  const HRESULT hr = wrapped_->SetSelected(auto_logon);
  // Written after the wrapped call so that the wrapped tile's answer cannot replace it. Automatic
  // logon makes LogonUI call GetSerialization at once, where the same flag leads back to the own
  // tiles without a key press.
  if (return_to_own_tiles_ && auto_logon != nullptr) *auto_logon = 1;
  return hr;
}

HRESULT CredWrapPwd::SetDeselected() { return wrapped_ ? wrapped_->SetDeselected() : com::E_UNEXPECTED; }

HRESULT CredWrapPwd::GetFieldState(DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                                   com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) {
  return wrapped_ ? wrapped_->GetFieldState(field, state, interactive) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetStringValue(DWORD field, com::LPWSTR* value) {
  return wrapped_ ? wrapped_->GetStringValue(field, value) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetBitmapValue(DWORD field, com::HBITMAP* bitmap) {
  return wrapped_ ? wrapped_->GetBitmapValue(field, bitmap) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetCheckboxValue(DWORD field, com::BOOL* checked, com::LPWSTR* label) {
  return wrapped_ ? wrapped_->GetCheckboxValue(field, checked, label) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetSubmitButtonValue(DWORD field, DWORD* adjacent_to) {
  return wrapped_ ? wrapped_->GetSubmitButtonValue(field, adjacent_to) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetComboBoxValueCount(DWORD field, DWORD* items, DWORD* selected) {
  return wrapped_ ? wrapped_->GetComboBoxValueCount(field, items, selected) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetComboBoxValueAt(DWORD field, DWORD item, com::LPWSTR* value) {
  return wrapped_ ? wrapped_->GetComboBoxValueAt(field, item, value) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::SetStringValue(DWORD field, com::LPCWSTR value) {
  return wrapped_ ? wrapped_->SetStringValue(field, value) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::SetCheckboxValue(DWORD field, com::BOOL checked) {
  return wrapped_ ? wrapped_->SetCheckboxValue(field, checked) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::SetComboBoxSelectedValue(DWORD field, DWORD selected) {
  return wrapped_ ? wrapped_->SetComboBoxSelectedValue(field, selected) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::CommandLinkClicked(DWORD field) {
  return wrapped_ ? wrapped_->CommandLinkClicked(field) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                      CPSI* status_icon) {
  if (return_to_own_tiles_) {
    if (response == nullptr) return com::E_INVALIDARG;
    // Cleared before the switch, so the return happens once per refused logon and the next call
    // takes the normal route.
    return_to_own_tiles_ = false;
    *response = com::CPGSR_NO_CREDENTIAL_NOT_FINISHED;
    if (provider_ != nullptr) provider_->ReturnToNormalTiles();
    return com::S_OK;
  }
  if (provider_ != nullptr && provider_->TakeNoWrappedMatch()) {
    // No tile took the verified account: an empty logon that fails.
    if (response == nullptr) return com::E_INVALIDARG;
    // Empty texts still make a complete, well-formed package, so the LSA gets a logon to refuse
    // and the usual result handling follows.
    const HRESULT hr = logon::BuildLogonSerialization(u"", u"", u"", scenario_, serialization);
    if (com::SUCCEEDED(hr)) *response = com::CPGSR_RETURN_CREDENTIAL_FINISHED;
    return hr;
  }
  if (!wrapped_) return com::E_UNEXPECTED;
  const HRESULT hr = wrapped_->GetSerialization(response, serialization, status_text, status_icon);
  // Every logon one of this provider's tiles hands LogonUI names this provider.
  if (com::SUCCEEDED(hr) && response != nullptr && serialization != nullptr &&
      *response == com::CPGSR_RETURN_CREDENTIAL_FINISHED) {
    serialization->clsidCredentialProvider = logon::kClsidLogonTileProvider;
  }
  return hr;
}

HRESULT CredWrapPwd::ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                                  CPSI* status_icon) {
  // Expiry is tested first because its status can be negative too. It must not set the return
  // flag: the user still needs this tile to enter a new password. A plain refusal such as
  // 0xC000006D, which is negative as a LONG, does set it if the account was handed over.
  if (IsPasswordExpiry(status, substatus)) {
    password_change_pending_ = true;
  } else if (status < 0 && provider_ != nullptr && provider_->credentials_handed()) {
    return_to_own_tiles_ = true;
  }
  // Cleared only after the test above has read credentials_handed.
  if (provider_ != nullptr) provider_->ClearCredentialsHanded();
  // A failed attempt in between leaves the pending flag set, so the notice goes out at the first
  // success after an expiry. In the change-password scenario each success sends it.
  if (status >= 0 && (password_change_pending_ || scenario_ == com::CPUS_CHANGE_PASSWORD)) {
    // The fields are read before the wrapped tile hears of the result and can react to it.
    static_cast<void>(NotifyPasswordChange());
    password_change_pending_ = false;
  }
  return wrapped_ ? wrapped_->ReportResult(status, substatus, status_text, status_icon) : com::E_UNEXPECTED;
}

HRESULT CredWrapPwd::NotifyPasswordChange() {
  if (!wrapped_) return com::E_UNEXPECTED;
  const SecureString name = ReadWrappedField(*wrapped_.get(), platform::password_provider::kFieldUserName);
  const SecureString old_password = ReadWrappedField(*wrapped_.get(), platform::password_provider::kFieldPassword);
  const SecureString new_password = ReadWrappedField(*wrapped_.get(), platform::password_provider::kFieldNewPassword);
  // A bare name is an account of this computer.
  logon::LogonName account = logon::SplitLogonName(name.view());
  // For "bob" the user part equals the whole name, so the computer name becomes the domain. If
  // splitting took something off the name, an empty domain stays empty.
  if (account.domain.empty() && account.user == name.view()) account.domain = logon::ComputerNameOr(u"");
  return MHubCredProv().NotifyPasswordChange(account.domain, account.user, old_password.view(), new_password.view());
}

}  // namespace torven
