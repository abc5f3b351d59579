/*
 * Gathers what a logon or unlock screen needs from settings and string resources, then hands it to
 * an authentication run. Load fills the labels, mode titles, last user and group; the caller then
 * sets the mode and inputs, and Authenticate copies mode and operation type into run_ before
 * starting it. Settings that cannot be read fall back to a default or a resource string, so a
 * missing value does not stop the screen from loading. The run and the lock-out record are
 * members, so they last from one run to the next.
 */
#include "logon/tileprovider/scrn_auth_cred.h"

#include "logon/common/module_resources.h"
#include "logon/common/winlogon/winlogon_values.h"

namespace torven {
namespace {

constexpr std::uint32_t kIdsUserNameLabel = 1101;
constexpr std::uint32_t kIdsPasswordLabel = 1102;
constexpr std::uint32_t kIdsFirstModeTitle = 1103;  // modes 0..2: 1103..1105
constexpr std::uint32_t kIdsGroupLabel = 1112;
constexpr std::uint32_t kIdsNoMethodGuidance = 1205;
constexpr std::uint32_t kIdsEmergencyText = 1210;
constexpr std::uint32_t kIdsEmergencySecondText = 1211;

// An empty label counts as not set, so a stored but empty text also gives the resource string.
std::u16string LabelOr(const std::u16string& label, std::uint32_t id) {
  return label.empty() ? logon::LoadModuleString(id) : label;
}

// The guidance string of a mode on a screen kind when no GUIDANCE is set.
std::uint32_t DefaultGuidance(std::uint32_t mode, int kind, bool group_mode) {
  // A screen that is neither LOGON nor UNLOCK (kind -1) gets the general string whatever the mode.
  if (kind != 0 && kind != 1) return kIdsNoMethodGuidance;
  const bool logon = kind == 0;
  switch (mode) {
    case 0: return logon ? 1206 : 1202;
    case 1: return group_mode ? (logon ? 1213 : 1212) : (logon ? 1207 : 1203);
    case 2: return logon ? 1208 : 1204;
    default: return kIdsNoMethodGuidance;
  }
}

int KindOfName(std::u16string_view name) {
  auto equals = [&](std::u16string_view other) {
    if (name.size() != other.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // Only ASCII letters of the name are raised, so the texts compared against must be upper
      // case: "unlock" matches UNLOCK and gives 1.
      const char16_t c = name[i] >= u'a' && name[i] <= u'z' ? char16_t(name[i] - u'a' + u'A') : name[i];
      if (c != other[i]) return false;
    }
    return true;
  };
  if (equals(u"LOGON")) return 0;
  if (equals(u"UNLOCK")) return 1;
  return -1;
}

}  // namespace

bool ScrnAuthCred::Load() {
  LoadFieldLabels();
  const bool loaded = LoadModeSettings() == 0;
  LoadLastUser();
  if (MHubCredProvSetting().GetLastGroupName(run_.inputs.group) != platform::kSuccess) run_.inputs.group.clear();
  return loaded;
}

void ScrnAuthCred::LoadFieldLabels() {
  const logon::ScrnCredSetting controls(name() + u"\\CTRL");
  // A failed read leaves the label empty, which makes the getters fall back to strings 1101 and
  // 1102.
  if (controls.GetStringValue(u"ACCOUNT", account_label_) != platform::kSuccess) account_label_.clear();
  if (controls.GetStringValue(u"PASSWORD", password_label_) != platform::kSuccess) password_label_.clear();
}

std::int32_t ScrnAuthCred::LoadModeSettings() {
  const MHubCredProvSetting setting;
  // -1 equals no mode index, so it cannot set last_found in the loop below.
  std::int32_t last_mode = -1;
  setting.GetLastLogonMode(last_mode);
  std::uint32_t enabled = 0;
  if (setting.GetLogonMode(enabled) != platform::kSuccess) enabled = 0;
  bool group_mode = false;
  if (setting.GetGroupMode(group_mode) != platform::kSuccess) group_mode = false;
  std::uint32_t sequential = 0;
  if (setting.GetSequentialMode(sequential) != platform::kSuccess) sequential = 0;
  std::uint32_t algorithm = 0;
  if (setting.GetUseAlgorithm(algorithm) != platform::kSuccess) algorithm = 0;
  run_.inputs.group_mode = group_mode;
  run_.inputs.sequential_mode = sequential == 1;
  run_.inputs.bsp_uuid = BspUuidTextOfUseAlgorithm(algorithm);

  bool last_found = false;
  for (std::uint32_t mode = 0; mode < titles_.size(); ++mode) {
    titles_[mode].clear();
    // Bit n enables mode n: a mask of 5 (binary 101) enables modes 0 and 2. The title is cleared
    // before this test, so a reload drops a mode that has since been disabled.
    if ((enabled & (1u << mode)) == 0) continue;
    std::u16string title = GetModeTitle(mode);
    // A mode without a title is left out even when its bit is set. Modes above 2 have no resource
    // string, so they need a TITLE of their own.
    if (title.empty()) continue;
    titles_[mode] = std::move(title);
    if (static_cast<std::int32_t>(mode) == last_mode) last_found = true;
  }
  // The last mode is kept only while it is enabled and titled: last mode 1 with a mask of 5 gives
  // -1.
  mode_ = last_found ? last_mode : -1;
  return 0;
}

std::u16string ScrnAuthCred::GetModeTitle(std::uint32_t mode) const {
  std::u16string title;
  // A successful read wins even when the text is empty; LoadModeSettings then skips the mode.
  if (AuthModeSetting(mode).GetStringValue(u"TITLE", title) == platform::kSuccess) return title;
  return mode <= 2 ? logon::LoadModuleString(kIdsFirstModeTitle + mode) : std::u16string();
}

com::HRESULT ScrnAuthCred::Authenticate(logon::AuthOutput& output) {
  run_.inputs.mode = mode_;
  run_.inputs.operation_type = GetOperationType();
  const MHubEventLog log(MHubCredProvSetting().GetApplication());
  MHubBase security_log;
  run_.event_log = &log;
  run_.lock_out = &lock_out_;
  run_.security_log = &security_log;
  const com::HRESULT hr = logon::Authenticate(run_, output);
  // Both logs live on this stack frame and run_ only borrows their addresses, so the pointers must
  // not outlast the call. lock_out_ is a member, so its pointer may stay.
  run_.event_log = nullptr;
  run_.security_log = nullptr;
  return hr;
}

std::u16string ScrnAuthCred::GetAccountLabel() const { return LabelOr(account_label_, kIdsUserNameLabel); }
std::u16string ScrnAuthCred::GetPasswordLabel() const { return LabelOr(password_label_, kIdsPasswordLabel); }
std::u16string ScrnAuthCred::GetGroupLabel() const { return logon::LoadModuleString(kIdsGroupLabel); }

// The name is copied, not moved, into the base, because KindOfName still reads it afterwards.
ScrnModalHubAuthCred::ScrnModalHubAuthCred(std::u16string name)
    : ScrnAuthCred(name), kind_(KindOfName(name)) {}

std::u16string ScrnModalHubAuthCred::GetModeGuidance(std::uint32_t mode) const {
  std::u16string text;
  if (AuthModeScreenSetting(name(), mode).ReadText(u"GUIDANCE", text) == platform::kSuccess) return text;
  return logon::LoadModuleString(DefaultGuidance(mode, kind_, group_mode()));
}

void ScrnModalHubAuthCred::LoadLastUser() {
  if (logon::IsDontDisplayLastUserName()) return;
  if (logon::GetLastLoggedOnSAMUser(last_sam_user_) != platform::kSuccess) last_sam_user_.clear();
  if (logon::GetLastLoggedOnUser(last_user_) != platform::kSuccess) last_user_.clear();
}

com::LONG ScrnModalHubAuthCred::GetOperationType() const { return kind_ == 0 ? 2 : kind_ == 1 ? 3 : 0; }

void ScrnModalHubAuthCred::EmergencyPasswordScreen::LoadText() {
  if (setting().ReadText(u"TEXT", text_) != platform::kSuccess) text_.clear();
}

std::u16string ScrnModalHubAuthCred::EmergencyPasswordScreen::GetText() const {
  return text_.empty() ? logon::LoadModuleString(kIdsEmergencyText) : text_;
}

std::u16string ScrnModalHubAuthCred::EmergencyPasswordScreen::GetSecondText() const {
  return logon::LoadModuleString(kIdsEmergencySecondText);
}

}  // namespace torven
