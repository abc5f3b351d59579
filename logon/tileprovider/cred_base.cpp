/*
 * Implements the shared behaviour of the tiles. Initialize fills one text and one state per field,
 * and LogonUI then reads and edits them by field index through the Get and Set methods. Advise
 * stores the sink through which a tile can change what is on screen; until then, and after
 * UnAdvise, such updates are skipped. Derived tiles override the submit and result steps and use
 * the protected helpers here to pack a logon or report a failure.
 */
#include "logon/tileprovider/cred_base.h"

#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/logon_serialization.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "platform/com/task_memory.h"
#include "platform/last_error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/picture.h"

namespace torven {

using com::DWORD;
using com::HRESULT;
namespace ui = platform::ui;

namespace {

constexpr std::uint32_t kIdsDomainHelpCaption = 701;
constexpr std::uint32_t kIdsDomainHelp = 702;
constexpr std::uint32_t kIdsOtherDomain = 1111;

constexpr com::LONG kStatusPasswordExpired = static_cast<com::LONG>(0xC0000071);
constexpr com::LONG kStatusPasswordMustChange = static_cast<com::LONG>(0xC0000224);

// DWORD is unsigned, so this one comparison also covers the lower bound. Methods that take a field
// from LogonUI check it before indexing texts_ or states_.
bool ValidField(DWORD field) { return field < tiles::kFieldCount; }

}  // namespace

// The two codes arrive in different places: an expired password is looked for in the substatus,
// where it details a more general status, and a password that must be changed in the status
// itself.
bool IsPasswordExpiry(com::LONG status, com::LONG substatus) {
  return substatus == kStatusPasswordExpired || status == kStatusPasswordMustChange;
}

void* CredBase::FindInterface(const com::IID& iid) {
  return com::InterfaceFor<com::ICredentialProviderCredential>(this, iid);
}

// Can run again on the same tile: texts_ is emptied first, so no password or domain line from an
// earlier round survives. The primary domain has to be fetched before SetDomainFields, which
// decides by it.
HRESULT CredBase::Initialize(LogonTileProvider* provider, CPUS scenario, const tiles::FieldStates& states,
                             const TileTexts& texts) {
  provider_ = provider;
  scenario_ = scenario;
  primary_domain_.clear();
  if (provider_ != nullptr) provider_->GetPrimaryDomain(primary_domain_);
  states_ = states;
  image_path_ = texts.image_path;
  texts_ = {};
  texts_[tiles::kCaption] = SecureString(texts.caption);
  texts_[tiles::kMessage] = SecureString(texts.message);
  texts_[tiles::kSubMessage] = SecureString(texts.sub_message);
  texts_[tiles::kUserName] = SecureString(texts.user_name);
  texts_[tiles::kSubmit] = u"Submit";
  texts_[tiles::kGroupName] = SecureString(texts.group_name);
  SetDomainFields();
  return com::S_OK;
}

// The logon-target line and the other-domain link, shown at logon on a
// computer that belongs to a domain.
void CredBase::SetDomainFields() {
  // In other scenarios, or without a primary domain, both fields keep the empty text Initialize
  // gave them.
  if (scenario_ != com::CPUS_LOGON || primary_domain_.empty()) return;
  const logon::PatternArgument domain{std::u16string_view(primary_domain_)};
  texts_[tiles::kDomain] =
      SecureString(logon::FormatPattern(logon::LoadModuleString(kIdsTileLogonTarget), {&domain, 1}));
  texts_[tiles::kGuidDomain] = SecureString(logon::LoadModuleString(kIdsOtherDomain));
}

HRESULT CredBase::Advise(com::ICredentialProviderCredentialEvents* events) {
  events_ = com::ComPtr<com::ICredentialProviderCredentialEvents>(events);
  return com::S_OK;
}

HRESULT CredBase::UnAdvise() {
  events_.Reset();
  return com::S_OK;
}

// By default a selected tile waits for the person to submit; a tile that can log on by itself
// overrides this.
HRESULT CredBase::SetSelected(com::BOOL* auto_logon) {
  if (auto_logon == nullptr) return com::E_INVALIDARG;
  *auto_logon = 0;
  return com::S_OK;
}

HRESULT CredBase::SetDeselected() { return com::S_OK; }

HRESULT CredBase::GetFieldState(DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                                com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) {
  if (!ValidField(field) || state == nullptr || interactive == nullptr) return com::E_INVALIDARG;
  *state = states_[field].state;
  *interactive = states_[field].interactive;
  return com::S_OK;
}

// The caller gets its own copy in COM task memory and has to free it.
HRESULT CredBase::GetStringValue(DWORD field, com::LPWSTR* value) {
  if (!ValidField(field) || value == nullptr) return com::E_INVALIDARG;
  return com::SHStrDupW(texts_[field].GetString(), value);
}

// Tries the picture file first. If there is no path or the file can't be loaded, the module's
// bitmap with bitmap_id_ is used, so a bad file alone does not fail the call.
HRESULT CredBase::GetBitmapValue(DWORD field, com::HBITMAP* bitmap) {
  if (field != tiles::kImage || bitmap == nullptr) return com::E_INVALIDARG;
  *bitmap = nullptr;
  if (!image_path_.empty()) {
    if (auto picture = ui::LoadPictureFile(std::filesystem::path(image_path_))) {
      *bitmap = ui::NewBitmapHandle(std::move(*picture));
      return com::S_OK;
    }
  }
  const ui::ResourceSet* resources = logon::ModuleResources();
  if (resources != nullptr) *bitmap = ui::LoadBitmapW(*resources, bitmap_id_);
  if (*bitmap != nullptr) return com::S_OK;
  const platform::Win32Error error = platform::LastWin32Error();
  // Error 0 would convert to S_OK although no bitmap was made, so E_FAIL stands in for it.
  return error == 0 ? com::E_FAIL : com::HRESULT_FROM_WIN32(error);
}

// The tiles have no checkbox or combo box fields, so these five calls are declined.
HRESULT CredBase::GetCheckboxValue(DWORD, com::BOOL*, com::LPWSTR*) { return com::E_NOTIMPL; }
HRESULT CredBase::GetComboBoxValueCount(DWORD, DWORD*, DWORD*) { return com::E_NOTIMPL; }
HRESULT CredBase::GetComboBoxValueAt(DWORD, DWORD, com::LPWSTR*) { return com::E_NOTIMPL; }
HRESULT CredBase::SetCheckboxValue(DWORD, com::BOOL) { return com::E_NOTIMPL; }
HRESULT CredBase::SetComboBoxSelectedValue(DWORD, DWORD) { return com::E_NOTIMPL; }

// Tells LogonUI beside which field to place the submit button; derived tiles choose it with
// set_submit_neighbour before Initialize.
HRESULT CredBase::GetSubmitButtonValue(DWORD field, DWORD* adjacent_to) {
  if (field != tiles::kSubmit || adjacent_to == nullptr) return com::E_INVALIDARG;
  *adjacent_to = submit_neighbour_;
  return com::S_OK;
}

HRESULT CredBase::SetStringValue(DWORD field, com::LPCWSTR value) {
  if (!ValidField(field)) return com::E_INVALIDARG;
  // The type comes from the descriptor table, so only fields a person can type into are accepted;
  // captions, links and the picture are refused.
  const com::CREDENTIAL_PROVIDER_FIELD_TYPE type = tiles::DescriptorTable()[field].cpft;
  if (type != com::CPFT_EDIT_TEXT && type != com::CPFT_PASSWORD_TEXT) return com::E_INVALIDARG;
  texts_[field] = SecureString(value);
  return com::S_OK;
}

// Clicks on other fields, or outside the logon scenario, are ignored with S_OK. The help text has
// this computer's name put into its pattern.
HRESULT CredBase::CommandLinkClicked(DWORD field) {
  if (field != tiles::kGuidDomain || scenario_ != com::CPUS_LOGON) return com::S_OK;
  ui::WindowHandle parent = 0;
  // LogonUI supplies the window that should own the message box; without a sink the parent stays
  // 0.
  if (events_) static_cast<void>(events_->OnCreatingWindow(&parent));
  const std::u16string computer = logon::ComputerNameOr(u"");
  const logon::PatternArgument name{std::u16string_view(computer)};
  const std::u16string text = logon::FormatPattern(logon::LoadModuleString(kIdsDomainHelp), {&name, 1});
  ui::MessageBox(parent, text, logon::LoadModuleString(kIdsDomainHelpCaption), ui::kMbIconInformation);
  return com::S_OK;
}

HRESULT CredBase::GetSerialization(CPGSR* response, Serialization*, com::LPWSTR*, CPSI*) {
  if (response == nullptr) return com::E_INVALIDARG;
  *response = com::CPGSR_NO_CREDENTIAL_FINISHED;
  return com::S_OK;
}

HRESULT CredBase::ReportResult(com::LONG, com::LONG, com::LPWSTR*, CPSI*) { return com::S_OK; }

// The response is written only on success, so the caller's earlier value stands if packing fails.
// Three empty texts are allowed: derived tiles send them to get a logon that is refused.
HRESULT CredBase::BuildSerialization(CPGSR* response, Serialization* serialization, std::u16string_view domain,
                                     std::u16string_view user, std::u16string_view password) {
  if (response == nullptr || serialization == nullptr) return com::E_INVALIDARG;
  // A string_view need not end in a null character, which the c_str() arguments below require,
  // hence the copies. The password's copy is kept in a SecureString.
  const std::u16string domain_text(domain);
  const std::u16string user_text(user);
  const SecureString password_text(password);
  const HRESULT hr = logon::BuildLogonSerialization(domain_text.c_str(), user_text.c_str(), password_text.GetString(),
                                                    scenario_, serialization);
  if (com::SUCCEEDED(hr)) *response = com::CPGSR_RETURN_CREDENTIAL_FINISHED;
  return hr;
}

// Changes only what LogonUI shows; texts_ keeps its value until WipeFieldText, ClearFieldText or
// SetStringValue changes it.
void CredBase::NotifyFieldCleared(std::uint32_t field) {
  // A field already empty needs no word to LogonUI.
  if (!texts_[field].IsEmpty() && events_) static_cast<void>(events_->SetFieldString(this, field, u""));
}

// Sends the text to the screen without storing it in texts_, so GetStringValue still returns the
// old one.
HRESULT CredBase::SendFieldString(std::uint32_t field, std::u16string_view text) {
  if (!events_) return com::S_OK;
  const std::u16string copy(text);
  return events_->SetFieldString(this, field, copy.c_str());
}

HRESULT CredBase::ReportFailure(const std::u16string& text, com::LPWSTR* status_text, CPSI* status_icon) {
  if (status_text == nullptr || status_icon == nullptr) return com::E_INVALIDARG;
  // Copied first, so that on a failed allocation neither the icon nor the password field has been
  // touched. LogonUI frees the copy.
  const HRESULT hr = com::SHStrDupW(text.c_str(), status_text);
  if (com::FAILED(hr)) return hr;
  *status_icon = com::CPSI_ERROR;
  NotifyFieldCleared(tiles::kPassword);
  return com::S_OK;
}

}  // namespace torven
