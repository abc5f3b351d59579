// CMenuStart's start button: one manager for the press, verification or
// identification, and what the result means for the administrator.
#include <span>

#include "logon/common/text/format_pattern.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_controls.h"
#include "useradmin/gate/menu_start.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/accounts.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

namespace ui = platform::ui;

// Equals 0x8007052E (1326 is 0x52E); ReportFailure compares the whole HRESULT, so a bare 1326
// would not match.
constexpr com::HRESULT kLogonFailure = com::HRESULT_FROM_WIN32(1326);
// The only authority that makes an administrator; 1 is a general user, and
// anything else comes from a damaged record.
constexpr std::uint16_t kAdministratorAuthority = 0;
// How a local account's domain is stored; shown as this computer.
constexpr std::u16string_view kLocalDomain = u"\\localhost\\";

// The arguments may be views into the caller's strings, as in Admit, so those strings must live
// until this returns; the result owns its text.
std::u16string Formatted(std::uint32_t id, std::span<const logon::PatternArgument> arguments) {
  return logon::FormatPattern(GetMessageText(id), arguments);
}
std::u16string Formatted(std::uint32_t id, std::int64_t number) {
  const logon::PatternArgument arguments[] = {number};
  return Formatted(id, arguments);
}

// Level 0 of the evaluation code: 0 when nothing was judged there.
bool ThirdValueJudged(std::uint32_t code) { return (code & 0xF) != 0; }

}  // namespace

// Without tabs there is no user name to read, so identification is the answer. With tabs, index 0
// is verification and another index, or the -1 a tab control gives when no tab is selected, means
// identification.
CMenuStart::Way CMenuStart::ChosenWay() const {
  if (!tabs_) return Way::kIdentification;
  return ui::SendMessage(ui::GetDlgItem(window_, kAuthTabs), ui::kTcmGetCurSel, 0, 0) == 0 ? Way::kVerification
                                                                                           : Way::kIdentification;
}

// The number Admit stores as LAST_MANAGE_MODE: 0 when the dialog offered no choice, otherwise 1 or
// 2 for the way taken.
std::uint32_t CMenuStart::ManageModeOf(Way way) const {
  if (!tabs_) return 0;
  return way == Way::kVerification ? 1 : 2;
}

void CMenuStart::Authenticate() {
  com::ComPtr<CTRVDbMng> manager;
  if (const com::HRESULT made = make_manager_(&manager); com::FAILED(made) || !manager) {
    const auto code = static_cast<std::uint32_t>(com::FAILED(made) ? made : com::E_FAIL);
    ShowErrorBox(code);
    events_.Error(code);
    return;
  }
  // The switch must be set before the run, because the manager passes it on to the adapter before
  // each capture.
  manager->SetEvaluationEnabled(IsFilterOptionOn() ? 1 : 0);
  const Way way = ChosenWay();
  bool matched = false;
  TrvDbRecord record;
  // Three kinds of outcome meet here: no value means nothing was run, a failure code means the run
  // broke, and S_OK needs `matched` to tell a recognised person from a stranger. A success code
  // other than S_OK shows no box and leaves the dialog open.
  std::optional<com::HRESULT> status;
  if (way == Way::kVerification) {
    status = VerifyTypedAccount(*manager.get(), &matched, &record);
  } else {
    status = manager->IdentifyAccount(&matched, &record);
  }
  if (!status) {
    ShowBox(kIdsItemsNotEntered, std::nullopt);
  } else if (com::FAILED(*status)) {
    ReportFailure(*status, *manager.get());
  } else if (*status == com::S_OK && matched) {
    // EndDialog inside Admit does not leave this function: the dialog goes away after its
    // procedure returns, so the manager is still closed and the record still cleared below.
    Admit(way, record, *manager.get());
  } else if (*status == com::S_OK) {
    ReportNotRecognised(*manager.get());
  }
  (void)manager->CloseAll();
  FreePersonRecords(std::span(&record, 1));
}

// The page's user name with its own domain ("@"), else with the logon-to
// entry, the computer's entry naming the plain computer. Nothing, and no
// call, when either part is empty.
std::optional<com::HRESULT> CMenuStart::VerifyTypedAccount(CTRVDbMng& manager, bool* matched, TrvDbRecord* record) {
  // Either part left empty gives nullopt, which Authenticate reports as missing entries. The
  // logon-to entry is not read when the name holds "@".
  const SecureString user = verify_page_->UserName();
  SecureString account;
  SecureString domain;
  if (user.view().find(u'@') != std::u16string_view::npos) {
    std::u16string split_user, split_domain;
    (void)SplitAccountName(user.view(), split_user, split_domain);
    account = Trimmed(split_user);
    domain = Trimmed(split_domain);
  } else {
    account = user;
    domain = verify_page_->LogonTo();
  }
  if (account.IsEmpty() || domain.IsEmpty()) return std::nullopt;
  // The computer's own entry carries a display suffix the manager must not get: with a suffix of "
  // (this computer)", "PC01 (this computer)" becomes "PC01". A domain without the suffix passes
  // unchanged.
  const std::u16string suffix = GetMessageText(kIdsThisComputerSuffix);
  std::u16string plain(domain.view());
  if (const auto at = plain.find(suffix); at != std::u16string::npos && !suffix.empty()) plain.erase(at, suffix.size());
  return manager.VerifyAccount(account.view(), plain, matched, record);
}

void CMenuStart::ReportFailure(com::HRESULT status, CTRVDbMng& manager) const {
  // Tested before the error text, so a failed logon gets the plain "not recognised" message even
  // when the manager has collected error lines.
  if (status == kLogonFailure) {
    ShowBox(kIdsNotRecognised, std::nullopt);
    events_.Error(kIdsNotRecognised);
    return;
  }
  // The collected lines say more than a number, so they come first; the bare code is the fallback
  // for a failure that left no lines.
  const SecureString text = manager.GetErrorText();
  if (!text.IsEmpty()) {
    ShowBox(kIdsErrorOccurred, text.view());
    events_.ErrorText(text.view());
  } else {
    ShowErrorBox(static_cast<std::uint32_t>(status));
    events_.Error(static_cast<std::uint32_t>(status));
  }
}

void CMenuStart::Admit(Way way, const TrvDbRecord& record, CTRVDbMng& manager) {
  // This test must stay ahead of the success event and EndDialog: a match alone proves who the
  // person is, not that they may enter.
  if (record.authority != kAdministratorAuthority) {
    ShowBox(kIdsNotAdministrator, std::nullopt);
    events_.Refusal(kIdsNotAdministrator);
    return;
  }
  // Stays empty after identification, so the success event then names no account.
  std::u16string account_line;
  if (way == Way::kVerification) {
    std::u16string domain = record.domainName.Text();
    if (domain == kLocalDomain) domain = GetMessageText(kIdsThisComputerSuffix);
    const std::u16string account = record.accountName.Text();
    const std::u16string person = record.personName.Text();
    // The views point into the three strings above, which outlive the call to Formatted.
    const logon::PatternArgument line[] = {std::u16string_view(domain), std::u16string_view(account),
                                           std::u16string_view(person)};
    account_line = Formatted(kIdsAccountLine, line);
  }
  std::optional<std::u16string> extra;
  // At most one remark is added: a filter warning hides the exclusion count, so verdict 1 with 2
  // exclusions reports the evaluation code alone.
  if (manager.GetFilterVerdict() == kVerdictWarning) {
    extra = Formatted(kIdsFilterWarningContinued, std::int64_t{manager.GetEvaluationCode()});
  } else if (manager.GetNumOfExclusion() > 0) {
    extra = Formatted(kIdsFingersExcluded, std::int64_t{manager.GetNumOfExclusion()});
  }
  events_.Succeeded(account_line, extra);
  // A failed write is shown and logged but does not keep the administrator out; the dialog still
  // ends with IDOK.
  if (const platform::Win32Error error = WriteSubkeyDWORD(u"TORVEN", u"LAST_MANAGE_MODE", ManageModeOf(way));
      error != platform::kSuccess) {
    ShowErrorBox(error);
    events_.Error(error);
  }
  (void)ui::EndDialog(window_, ui::kIdOk);
}

void CMenuStart::ReportNotRecognised(CTRVDbMng& manager) const {
  const std::uint32_t code = manager.GetEvaluationCode();
  const std::u16string filter_matched = GetMessageText(kIdsFilterConditionMatched);
  // Both tests are needed. Code 0x13 with verdict -1 has low digit 3 and is put down to the
  // filter; code 0x10 with the same verdict was not judged at level 0 and falls through to the
  // exclusion count. The initial code 0xFFFFFFFF passes the first test but comes with verdict 0,
  // so it falls through too.
  if (ThirdValueJudged(code) && manager.GetFilterVerdict() == kVerdictRejected) {
    ShowBox(kIdsNotRecognised, filter_matched);
    events_.Refusal(kIdsNotRecognised, Formatted(kIdsFilterRejected, std::int64_t{code}));
  } else if (manager.GetNumOfExclusion() == 0) {
    ShowBox(kIdsNotRecognised, std::nullopt);
    events_.Refusal(kIdsNotRecognised);
  } else {
    // The box shows the same filter text as a rejection; the event tells the two apart by carrying
    // the exclusion count instead of the evaluation code.
    ShowBox(kIdsNotRecognised, filter_matched);
    events_.Refusal(kIdsNotRecognised, Formatted(kIdsFingersExcluded, std::int64_t{manager.GetNumOfExclusion()}));
  }
}

}  // namespace torven::useradmin
