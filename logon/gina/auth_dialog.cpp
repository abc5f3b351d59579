/*
 * Carries the authentication dialog from its set-up to a stored account. OnInitDialog fills the
 * domain list, builds the mode tabs and may start a finger watch; after that, tab changes, OK, the
 * finger message and the hot key drive it. OK and a detected finger both end in OnOK, which stops
 * the watch, reads the controls through ExchangeData and calls RunAuthentication. When the dialog
 * stays open, the watch starts again if the mode uses one. currentMode_ decides which controls
 * show, how they are read and whether a watch runs; busy_ keeps a second run out while the first
 * one lasts.
 */
#include "logon/gina/auth_dialog.h"

#include "logon/common/module_resources.h"
#include "logon/common/settings/screen_settings.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "logon/gina/gina_message_box.h"
#include "logon/gina/mhub_gina.h"
#include "platform/session.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/hot_keys.h"
#include "platform/ui/list_controls.h"

namespace torven {
namespace {

namespace ui = platform::ui;
using GINACOMMON::GinaMessageBox;

constexpr std::uint32_t kTabs = 1001;
constexpr std::uint32_t kDomainList = 1002;
constexpr std::uint32_t kGuidance = 1003;
constexpr std::uint32_t kUserLabel = 1004;
constexpr std::uint32_t kDomainLabel = 1005;
constexpr std::uint32_t kPasswordLabel = 1006;
constexpr std::uint32_t kGroupLabel = 1007;
constexpr std::uint32_t kUser = 1502;
constexpr std::uint32_t kPassword = 1503;
constexpr std::uint32_t kGroup = 1504;
constexpr std::uint32_t kIdsFirstModeName = 201;
constexpr std::uint32_t kVirtualKeyQ = 'Q';
// The mode mask is read for bits 0 to 15; higher bits are ignored.
constexpr int kModeCount = 16;

// A key below the dialog's settings key (CTRL, MODE\<n>).
class DialogSubkeySetting final : public GINACOMMON::GinaSetting {
 public:
  DialogSubkeySetting(const GINACOMMON::GinaSetting& dialog, std::u16string_view subkey)
      : path_(dialog.GetKeyPath() + u"\\" + std::u16string(subkey)) {}
  std::u16string GetKeyPath() const override { return path_; }

 private:
  std::u16string path_;
};

std::u16string DecimalText(int number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

// Both ann@corp and CORP\ann count, and so does a separator at either end of the text.
bool NamesADomain(std::u16string_view user) { return user.find_first_of(u"@\\") != std::u16string_view::npos; }

}  // namespace

AuthDialog::AuthDialog(GINACOMMON::GinaContext* context, platform::gina::HINSTANCE instance,
                       std::uint32_t template_id, std::u16string_view name, MHubGina& gina)
    : GinaDialog(context, instance, template_id, name, 0), gina_(gina) {}

// The watcher holds a pointer to this dialog and the list thread was given domainBox_, so both are
// stopped here, before the members they use are destroyed.
AuthDialog::~AuthDialog() {
  watcher_.reset();
  domainThread_.StopDomainListThread();
  password_.Empty();
}

bool AuthDialog::WatchesInCurrentMode() const {
  // One load serves both comparisons, so a mode change in between cannot split the answer. The
  // value -1 (no mode) gives false.
  const int mode = currentMode_.load();
  return mode == 0 || mode == 1;
}

void AuthDialog::StartWatch(bool wait) {
  // There is no watcher when automatic authentication is off for this kind of session or when its
  // start failed; the dialog then works through OK alone.
  if (watcher_) (void)watcher_->StartWatching(wait);
}

void AuthDialog::StopWatch() {
  if (watcher_) (void)watcher_->StopWatching();
}

void AuthDialog::RestartWatch() {
  if (WatchesInCurrentMode()) StartWatch(true);
}

// The order matters: the domain list must exist, and the default names and the last group must be
// loaded, before ExchangeData writes them to the controls. The mode is applied before the watch,
// because the mode decides whether a watch starts.
ui::LResult AuthDialog::OnInitDialog() {
  (void)GinaDialog::OnInitDialog();
  (void)RegisterDialogHotKey(kVirtualKeyQ, ui::kModControl | ui::kModAlt);
  // Cancel is disabled where Ctrl+Alt+Del is disabled; OnCancel tests the same value again.
  EnableControl(ui::kIdCancel, !logon::IsCtrlAltDelDisabled());
  const MHubGinaSetting setting;
  (void)setting.GetThreadSleepTime(threadSleepTime_);
  (void)setting.GetThreadTerminateTime(threadTerminateTime_);
  StartDomainList();
  ApplyLabels();
  InitModeTabs();
  LoadDefaults();
  (void)setting.GetLastGroupName(groupName_);
  if (!ExchangeData(Direction::kToControls)) {
    EndDialog(GINACOMMON::kResultInitFailed);
    return 0;
  }
  std::uint32_t auto_auth = 0;
  (void)setting.GetAutoAuthEnable(auto_auth);
  // Bit 0x1 turns the watcher on at the console and 0x2 in a remote session. A value of 1 read in
  // a remote session gives 1 & 2 = 0, so no watcher is made; 3 serves both.
  const std::uint32_t bit = platform::IsRemoteSession() ? 0x2 : 0x1;
  if ((auto_auth & bit) != 0) {
    watcher_ = std::make_unique<CFWforGINA>();
    watcher_->create_adapter = gina_.create_adapter;
    if (com::FAILED(watcher_->Start(this))) {
      // A failed start does not end the dialog: with the pointer empty, later StartWatch and
      // StopWatch calls do nothing.
      watcher_.reset();
    } else {
      watcher_->SetScenario(static_cast<int>(GetKind()));
      watcher_->SetEventSource(setting.GetApplication());
    }
  }
  // IsAutoWatchEnabled is asked for this first start alone; a tab change or RestartWatch goes by
  // the mode.
  if (WatchesInCurrentMode() && gina_.IsAutoWatchEnabled()) StartWatch(true);
  return 0;
}

// The cached names show at once when the trusts cannot be read yet; a list
// that holds no more than the computer is refilled by the thread.
void AuthDialog::StartDomainList() {
  const ui::WindowHandle combo = ui::GetDlgItem(window(), kDomainList);
  // Without the control domainBox_ stays null, so ExchangeData fails and the dialog ends with
  // kResultInitFailed.
  if (combo == 0) return;
  domainBox_ = std::make_unique<gina::ComboDomainList>(combo);
  if (gina::FillDomainListFromTrusts(*domainBox_)) return;
  // Counted before the cached names are added, so they cannot hide that the trusts were
  // unreadable: with one entry here and three more from the cache, entries is still 1 and the
  // thread starts.
  const ui::LResult entries = ui::SendMessage(combo, ui::kCbGetCount, 0, 0);
  (void)gina::FillDomainListFromCache(*domainBox_);
  if (entries <= 1) (void)domainThread_.Start(*domainBox_, threadSleepTime_);
}

void AuthDialog::ApplyLabels() {
  const DialogSubkeySetting labels(setting(), u"CTRL");
  const std::pair<const char16_t*, std::uint32_t> fields[] = {
      {u"ACCOUNT", kUserLabel}, {u"DOMAIN", kDomainLabel}, {u"PASSWORD", kPasswordLabel}};
  for (const auto& [name, control] : fields) {
    std::u16string label;
    // A label without a readable setting keeps the text it already has.
    if (labels.GetStringValue(name, label) == platform::kSuccess) SetControlText(control, label);
  }
}

// A non-empty TITLE wins for any mode. Otherwise modes 0 to 2 take strings 201 to 203, and a
// higher mode gets an empty name, which makes InitModeTabs leave it out.
std::u16string AuthDialog::GetModeName(int mode) const {
  std::u16string title;
  if (logon::AuthModeSetting(static_cast<std::uint32_t>(mode)).GetStringValue(u"TITLE", title) ==
          platform::kSuccess &&
      !title.empty()) {
    return title;
  }
  return mode >= 0 && mode <= 2 ? logon::LoadModuleString(kIdsFirstModeName + static_cast<std::uint32_t>(mode))
                                : std::u16string();
}

std::u16string AuthDialog::DefaultGuidance(int mode, std::uint32_t base) const {
  const DialogSubkeySetting guidance(setting(), u"MODE\\" + DecimalText(mode));
  std::u16string text;
  // A configured text for the mode replaces the built-in one. For mode 1 it is looked up under
  // MODE\1, and failing that, a base of 300 gives string 304 with group mode and 302 without.
  if (guidance.ReadText(u"GUIDANCE", text) == platform::kSuccess) return text;
  std::uint32_t id = base;
  if (mode == 0) id = base + 1;
  if (mode == 1) id = base + (groupMode_ ? 4 : 2);
  if (mode == 2) id = base + 3;
  return logon::LoadModuleString(id);
}

void AuthDialog::InitModeTabs() {
  const MHubGinaSetting setting;
  // Stays -1 when unreadable, which matches no mode, so no tab is selected by hand below.
  std::int32_t last_mode = -1;
  (void)setting.GetLastLogonMode(last_mode);
  std::uint32_t modes = 0;
  if (setting.GetLogonMode(modes) != platform::kSuccess) modes = 0;
  if (setting.GetGroupMode(groupMode_) != platform::kSuccess) groupMode_ = false;
  std::uint32_t sequential = 0;
  (void)setting.GetSequentialMode(sequential);
  sequentialMode_ = sequential == 1;
  std::uint32_t algorithm = 0;
  (void)setting.GetUseAlgorithm(algorithm);
  bspUuid_ = BspUuidTextOfUseAlgorithm(algorithm);

  const ui::WindowHandle tabs = ui::GetDlgItem(window(), kTabs);
  int count = 0;
  int last_tab = -1;
  // Tab positions and modes differ as soon as a mode is skipped, so each tab carries its mode in
  // lParam. A mask of 5 enables modes 0 and 2: mode 2 lands on tab 1, and a last mode of 2 gives
  // last_tab = 1. count rises only after a successful insert, so positions stay without gaps.
  for (int mode = 0; mode < kModeCount; ++mode) {
    if ((modes & (1u << mode)) == 0) continue;
    std::u16string name = GetModeName(mode);
    if (name.empty()) continue;
    ui::TabItem item{.mask = ui::kTcifText | ui::kTcifParam, .pszText = name.data(), .lParam = mode};
    if (ui::SendMessage(tabs, ui::kTcmInsertItem, static_cast<ui::WParam>(count), reinterpret_cast<ui::LParam>(&item)) <
        0) {
      continue;
    }
    if (mode == last_mode) last_tab = count;
    ++count;
  }
  if (last_tab >= 0) (void)ui::SendMessage(tabs, ui::kTcmSetCurSel, static_cast<ui::WParam>(last_tab), 0);
  // Selecting a tab by message sends no TCN_SELCHANGE, so the mode has to be applied here. It must
  // also be read before a single tab is deleted, as SelectedTabMode gives -1 afterwards.
  ApplyMode(SelectedTabMode());
  if (count <= 1) {
    // One mode needs no strip: the tab goes, the mode applied stays.
    (void)ui::SendMessage(tabs, ui::kTcmDeleteAllItems, 0, 0);
    if (const auto info = ui::GetWindowInfo(tabs)) (void)ui::SetWindowStyle(tabs, info->style | ui::kTcsButtons);
  }
}

int AuthDialog::SelectedTabMode() const {
  const ui::WindowHandle tabs = ui::GetDlgItem(window(), kTabs);
  const ui::LResult selected = ui::SendMessage(tabs, ui::kTcmGetCurSel, 0, 0);
  if (selected < 0) return -1;
  ui::TabItem item{.mask = ui::kTcifParam};
  if (ui::SendMessage(tabs, ui::kTcmGetItem, static_cast<ui::WParam>(selected), reinterpret_cast<ui::LParam>(&item)) ==
      0) {
    return -1;
  }
  return static_cast<int>(item.lParam);
}

void AuthDialog::ApplyMode(int mode) {
  // Stored first, because ApplyUserTextRule at the end reads the mode from here.
  currentMode_.store(mode);
  SetControlText(kGuidance, GetModeGuidance(mode));
  // All labels are hidden first and each case shows those it needs; the input fields are both
  // shown and hidden by the cases.
  for (const std::uint32_t id : {kGroupLabel, kGuidance, kUserLabel, kDomainLabel, kPasswordLabel}) {
    ShowControl(id, false);
  }
  ShowControl(kGuidance, true);
  const auto show = [this](std::initializer_list<std::uint32_t> ids, bool visible) {
    for (const std::uint32_t id : ids) ShowControl(id, visible);
  };
  const auto focus = [this](std::uint32_t id) { (void)ui::SetFocus(ui::GetDlgItem(window(), id)); };
  switch (mode) {
    case 0:
      show({kGroup, kPassword}, false);
      show({kUserLabel, kUser, kDomainLabel, kDomainList}, true);
      focus(kUser);
      break;
    case 1:
      show({kUser, kDomainList, kPassword}, false);
      // Without group mode this mode has no input field: just the guidance is left and the focus
      // does not move.
      show({kGroupLabel, kGroup}, groupMode_);
      if (groupMode_) focus(kGroup);
      break;
    case 2:
      show({kGroup}, false);
      show({kUserLabel, kUser, kDomainLabel, kDomainList, kPasswordLabel, kPassword}, true);
      focus(kUser);
      break;
    // Reached with -1 and with modes above 2, for which ExchangeData reads nothing and returns
    // false.
    default:
      show({kGroup, kUser, kDomainList, kPassword}, false);
      break;
  }
  ApplyUserTextRule();
}

// The rule follows the mode in use, also when a single mode left no tabs.
void AuthDialog::ApplyUserTextRule() {
  const int mode = currentMode_.load();
  // Other modes hide the user field, so its text must not decide over the list.
  if (mode != 0 && mode != 2) return;
  EnableControl(kDomainList, !NamesADomain(GetControlText(kUser)));
}

bool AuthDialog::ExchangeData(Direction direction) {
  if (direction == Direction::kToControls) {
    if (!SetControlText(kGroup, groupName_) || !SetControlText(kUser, userName_) || !domainBox_) return false;
    // The first entry is the fallback that stays selected when domain_ is not in the list.
    domainBox_->SelectFirst();
    (void)domainBox_->SelectExact(domain_);
    return true;
  }
  GinaMessageBox box(context(), instance(), window());
  const int mode = currentMode_.load();
  // Account values from an earlier attempt in another mode are dropped, so they do not go into
  // this run.
  if (mode == 1) {
    domain_.clear();
    userName_.clear();
    password_.Empty();
    groupName_ = groupMode_ ? GetControlText(kGroup) : std::u16string();
    if (groupMode_ && groupName_.empty()) {
      (void)box.ShowMessage(GINACOMMON::kMsgEnterGroupId, GINACOMMON::kMsgStyleWarning);
      return false;
    }
    return true;
  }
  if (mode == 0) {
    password_.Empty();
  } else if (mode == 2) {
    password_ = SecureString(GetControlText(kPassword));
  } else {
    return false;
  }
  const ui::WindowHandle list = ui::GetDlgItem(window(), kDomainList);
  const auto list_info = ui::GetWindowInfo(list);
  // The enabled state set by ApplyUserTextRule tells where the domain comes from. With "ann" the
  // list is enabled and its selection counts; with "CORP\ann" it is disabled and the text is split
  // into user and domain.
  if (list_info && list_info->Enabled() && domainBox_) {
    userName_ = GetControlText(kUser);
    domain_ = gina::GetSelectedDomain(*domainBox_);
  } else {
    logon::LogonName name = logon::SplitLogonName(GetControlText(kUser));
    userName_ = std::move(name.user);
    domain_ = std::move(name.domain);
  }
  if (userName_.empty()) {
    (void)box.ShowMessage(GINACOMMON::kMsgEnterUserId, GINACOMMON::kMsgStyleWarning);
    return false;
  }
  return true;
}

ui::LResult AuthDialog::OnNotify(ui::WParam, ui::LParam lparam) {
  // Other notices keep their default answer (0: a tab may be left).
  const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lparam);
  if (header == nullptr || header->idFrom != kTabs || header->code != ui::kTcnSelChange) return 0;
  const int mode = SelectedTabMode();
  if (mode != currentMode_.load() || mode == -1) ApplyMode(mode);
  // During a run the watch stays off even if the tab changes; RestartWatch then follows the mode
  // current at the end of the run.
  if (!busy_) {
    if (WatchesInCurrentMode()) {
      StartWatch(true);
    } else {
      StopWatch();
    }
  }
  return 1;
}

ui::LResult AuthDialog::OnCommand(ui::WParam wparam, ui::LParam lparam) {
  if (ui::CommandId(wparam) == kUser && ui::CommandCode(wparam) == ui::kEnChange) {
    ApplyUserTextRule();
    return 1;
  }
  return GinaDialog::OnCommand(wparam, lparam);
}

ui::LResult AuthDialog::OnHotKey(ui::WParam, ui::LParam) {
  // The key is ignored during a run and while another window, such as a message box, is active.
  if (busy_ || ui::GetActiveWindow() != window()) return 1;
  StopWatch();
  EndDialog(GINACOMMON::kResultEmergency);
  return 1;
}

ui::LResult AuthDialog::OnOtherMessage(std::uint32_t message, ui::WParam, ui::LParam) {
  if (message != CFWforGINA::kFingerDetected) return 0;
  // A finger takes the same path as the OK button, so one that arrives during a run is dropped by
  // the busy_ test.
  OnOK();
  return 1;
}

void AuthDialog::OnCancel() {
  if (logon::IsCtrlAltDelDisabled() || busy_) return;
  GinaDialog::OnCancel();
}

// The authentication run: on the dialog's thread only, one at a time.
void AuthDialog::OnOK() {
  if (busy_ || context() == nullptr) return;
  // Set before anything that can show a message box, since a box keeps dispatching messages and
  // OnOK could be entered again.
  busy_ = true;
  StopWatch();
  if (context()->lockOut.IsLocked()) {
    GinaMessageBox box(context(), instance(), window());
    (void)box.ShowMessage(GINACOMMON::kMsgLockedOut, GINACOMMON::kMsgStyleWarning);
    RestartWatch();
  } else if (!ExchangeData(Direction::kFromControls)) {
    RestartWatch();
  } else {
    RunAuthentication();
  }
  busy_ = false;
}

void AuthDialog::RunAuthentication() {
  const int mode = currentMode_.load();
  if (mode < 0 || mode > 2) {
    RestartWatch();
    return;
  }
  // The run keeps a pointer to this log, so it must live until Authenticate has returned.
  const MHubEventLog log(MHubGinaSetting().GetApplication());
  logon::AuthRun run;
  run.inputs.mode = mode;
  run.inputs.operation_type = GetKind();
  run.inputs.user = userName_;
  run.inputs.domain = domain_;
  run.inputs.password = password_;
  run.inputs.group = groupName_;
  run.inputs.group_mode = groupMode_;
  run.inputs.sequential_mode = sequentialMode_;
  run.inputs.bsp_uuid = bspUuid_;
  run.ids = {801, 802, 803, 901};
  run.event_log = &log;
  run.lock_out = &context()->lockOut;
  run.security_log = &gina_;
  run.create_provider = gina_.create_provider;
  run.show_auth_status = false;
  logon::AuthOutput output;
  const com::HRESULT hr = logon::Authenticate(run, output);
  results_ = run.results;
  // A success code other than S_OK, such as S_FALSE (1), ends the attempt without a message. S_OK
  // stores the account, and a negative code shows the error detail.
  if (hr > 0) {
    RestartWatch();
    return;
  }
  if (hr == com::S_OK) {
    // SetCredentials takes terminated strings, which a view does not promise, hence the copies;
    // the password's copy is a SecureString.
    const std::u16string domain(output.domain.view());
    const std::u16string user(output.user.view());
    const SecureString password(output.password.view());
    gina_.SetCredentials(domain.c_str(), user.c_str(), password.GetString());
    EndDialog(GINACOMMON::kResultOk);
    return;
  }
  GinaMessageBox box(context(), instance(), window());
  (void)box.ShowMessageWithDetail(GINACOMMON::kMsgAuthenticationFailed, output.detail, GINACOMMON::kMsgStyleWarning);
  RestartWatch();
}

}  // namespace torven
