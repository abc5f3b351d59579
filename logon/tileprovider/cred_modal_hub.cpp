/*
 * Runs the finger-vein and password tiles, one mode per tile. Selecting a tile tells the provider
 * its mode and either asks for an automatic submit or starts the finger watch. GetSerialization
 * then runs the authentication and passes the result to the wrapped Windows tile at logon, or
 * packs it here in other scenarios. state_ remembers how far a submit got, so that a repeated call
 * does not run the authentication twice, and status_text_ carries the message over to
 * ReportResult.
 */
#include "logon/tileprovider/cred_modal_hub.h"

#include "logon/common/module_resources.h"
#include "logon/common/settings/gina_setting.h"
#include "logon/common/text/format_pattern.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/logon_tile_provider.h"
#include "platform/session.h"

namespace torven {

using com::DWORD;
using com::HRESULT;

namespace {

constexpr std::uint32_t kIdsPasswordExpired = 601;

}  // namespace

HRESULT CredModalHub::Initialize(LogonTileProvider* provider, CPUS scenario, std::int32_t mode,
                                 const TileTexts& texts) {
  // The range check relies on the three kinds being consecutive, with the name-and-finger kind
  // first and the name-and-password kind last.
  if (mode < tiles::kKindIdAndFinger || mode > tiles::kKindIdAndPassword) return com::E_INVALIDARG;
  mode_ = mode;
  const bool group_mode = provider != nullptr && provider->IsGroupMode();
  set_submit_neighbour(tiles::SubmitNeighbourOfKind(mode, group_mode));
  set_bitmap_id(tiles::BitmapOfKind(mode));
  return CredBase::Initialize(provider, scenario, tiles::StatesOfKind(mode, group_mode), texts);
}

HRESULT CredModalHub::SetSelected(com::BOOL* auto_logon) {
  if (auto_logon == nullptr) return com::E_INVALIDARG;
  *auto_logon = 0;
  // Handles a second selection that follows an automatic submit before GetSerialization has run.
  // The first call answered 1 and set the flag; this one answers 0, drops the flag and leaves
  // state_ and the watch alone, so one finger does not ask for two submits.
  if (auto_logon_issued_) {
    auto_logon_issued_ = false;
    return com::S_OK;
  }
  state_ = SerializationState::kNone;
  LogonTileProvider* owner = provider();
  if (owner == nullptr) return com::E_UNEXPECTED;
  owner->SelectAuthMode(mode_);
  // This mode needs no finger, so no watch is started and no automatic submit is asked for.
  if (mode_ == tiles::kKindIdAndPassword) return com::S_OK;
  // A finger reported before the selection submits the tile at once; otherwise the watch begins
  // now.
  if (owner->TakeFingerDetected()) {
    *auto_logon = 1;
    auto_logon_issued_ = true;
  } else {
    owner->StartFingerWatch();
  }
  return com::S_OK;
}

HRESULT CredModalHub::SetDeselected() {
  auto_logon_issued_ = false;
  // The text is wiped in place before it is replaced by an empty string. Both happen even when the
  // provider is gone, so a typed password does not outlast the selection.
  WipeFieldText(tiles::kPassword);
  ClearFieldText(tiles::kPassword);
  if (LogonTileProvider* owner = provider()) {
    owner->ClearAuthMode();
    owner->StopFingerWatch();
  }
  return com::S_OK;
}

HRESULT CredModalHub::GetFieldState(DWORD field, com::CREDENTIAL_PROVIDER_FIELD_STATE* state,
                                    com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE* interactive) {
  const HRESULT hr = CredBase::GetFieldState(field, state, interactive);
  if (com::FAILED(hr) || field != tiles::kGroupName) return hr;
  // Group mode is asked for at each call instead of being taken from the stored states, so a
  // change after Initialize shows up here. The base call has already checked both pointers.
  const bool shown = mode_ == tiles::kKindFinger && provider() != nullptr && provider()->IsGroupMode();
  *state = shown ? com::CPFS_DISPLAY_IN_SELECTED_TILE : com::CPFS_HIDDEN;
  return hr;
}

HRESULT CredModalHub::SetStringValue(DWORD field, com::LPCWSTR value) {
  const HRESULT hr = CredBase::SetStringValue(field, value);
  if (com::FAILED(hr) || field != tiles::kUserName) return hr;
  // The target line follows the typed name only at logon on a domain computer, and not on the
  // finger tile, which takes no name.
  if (scenario() != com::CPUS_LOGON || !has_primary_domain() || mode_ == tiles::kKindFinger) return hr;
  return SetDomainLineOf(field_text(tiles::kUserName).view());
}

// Field 7 names the domain the typed name logs on to.
HRESULT CredModalHub::SetDomainLineOf(std::u16string_view user_name) {
  const logon::LogonName parts = logon::SplitLogonName(user_name);
  // A domain typed with the name wins; a bare name shows the primary domain, which is also what
  // RunAuthentication falls back to on a domain computer.
  const std::u16string domain = parts.domain.empty() ? primary_domain() : parts.domain;
  const logon::PatternArgument argument{std::u16string_view(domain)};
  const std::u16string line = logon::FormatPattern(logon::LoadModuleString(kIdsTileLogonTarget), {&argument, 1});
  return SendFieldString(tiles::kDomain, line);
}

HRESULT CredModalHub::GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR*, CPSI*) {
  if (response == nullptr || serialization == nullptr) return com::E_INVALIDARG;
  auto_logon_issued_ = false;
  if (state_ == SerializationState::kReturned) {
    *response = com::CPGSR_RETURN_CREDENTIAL_FINISHED;
    return com::S_OK;
  }
  *response = com::CPGSR_NO_CREDENTIAL_NOT_FINISHED;
  // The wrapped tile has the credentials and finishes the logon, so this tile has nothing more to
  // return.
  if (state_ == SerializationState::kHandedToWrapped) return com::S_OK;
  LogonTileProvider* owner = provider();
  if (owner == nullptr) return com::E_UNEXPECTED;
  // Checked before any authentication, so a locked tile makes no further attempt.
  if (owner->ShowLockTileIfLocked()) return com::S_OK;
  owner->StopFingerWatch();

  logon::AuthOutput output;
  const HRESULT run = RunAuthentication(output);
  // Kept before the outcome is looked at, because ReportResult comes as a separate call when
  // output is gone.
  status_text_ = output.message;
  if (run > 0) {  // the person cancelled
    owner->ReturnToNormalTiles();
    return com::S_OK;
  }
  // The run has three outcomes: above 0 is a cancel, below 0 a failure, and 0 a success. A failure
  // is sent on as an empty logon, whose refusal makes LogonUI call ReportResult and show the
  // message.
  if (com::FAILED(run)) {
    state_ = SerializationState::kReturned;
    return BuildSerialization(response, serialization, u"", u"", u"");
  }
  if (scenario() == com::CPUS_LOGON) {
    if (!platform::IsRemoteSession()) static_cast<void>(MHubCredProvSetting().SetEmergencyKeyUsed(0));
    // Set before the hand-over, so a GetSerialization call that comes during or after it does not
    // start a second run.
    state_ = SerializationState::kHandedToWrapped;
    owner->HandCredentials(output.domain.view(), output.user.view(), output.password.view());
    return com::S_OK;
  }
  state_ = SerializationState::kReturned;
  return BuildSerialization(response, serialization, output.domain.view(), output.user.view(),
                            output.password.view());
}

// The run of the tile's mode with what the person typed; a bare name takes
// the primary domain, or this computer on a workgroup computer.
HRESULT CredModalHub::RunAuthentication(logon::AuthOutput& output) {
  LogonTileProvider* owner = provider();
  logon::LogonName name = logon::SplitLogonName(field_text(tiles::kUserName).view());
  // Comparing with the whole text makes sure nothing was split off. With "ann" typed, the user
  // equals the text and the default domain is filled in; if a separator was typed with no domain
  // before it, the two differ and the domain stays empty.
  if (name.domain.empty() && name.user == field_text(tiles::kUserName).view()) {
    name.domain = has_primary_domain() ? primary_domain() : logon::ComputerNameOr(u"");
  }
  const SecureString password = field_text(tiles::kPassword);
  const std::u16string group(field_text(tiles::kGroupName).view());
  switch (mode_) {
    case tiles::kKindIdAndFinger: return owner->AuthenticateWithName(name.domain, name.user, output);
    case tiles::kKindFinger:
      // The finger tile ignores the name: it matches within the group from the group field in
      // group mode, and by finger alone otherwise.
      return owner->IsGroupMode() ? owner->AuthenticateInGroup(group, output) : owner->AuthenticateByFinger(output);
    case tiles::kKindIdAndPassword:
      return owner->AuthenticateWithPassword(name.domain, name.user, password.view(), output);
    default: return com::E_FAIL;
  }
}

HRESULT CredModalHub::ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                                   CPSI* status_icon) {
  // Tested before the general error case, so that the expiry text replaces the message of the run.
  // For example, status 0xC000006E with substatus 0xC0000071 matches at unlock; in other scenarios
  // the same pair is reported with the stored message.
  if (scenario() == com::CPUS_UNLOCK_WORKSTATION && IsPasswordExpiry(status, substatus)) {
    status_text_ = logon::LoadModuleString(kIdsPasswordExpired);
    return ReportFailure(status_text_, status_text, status_icon);
  }
  if (status >= 0) return com::S_OK;
  return ReportFailure(status_text_, status_text, status_icon);
}

}  // namespace torven
