// The authentication screens of the tile provider: ScrnAuthCred holds the
// per-mode titles, labels and settings of one usage scenario's screen and
// the inputs and results of its authentication runs; ScrnModalHubAuthCred
// ("LOGON" or "UNLOCK") adds the guidance texts, the last user and the
// emergency-password screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "logon/common/auth_run/auth_run.h"
#include "logon/common/screen/scrn_cred.h"

namespace torven {

class ScrnAuthCred : public GINACOMMON::ScrnCred {
 public:
  using AuthModeSetting = logon::AuthModeSetting;
  using AuthModeScreenSetting = logon::AuthModeScreenSetting;

  explicit ScrnAuthCred(std::u16string name) : ScrnCred(std::move(name)) {}

  // Labels, mode settings, last user and LAST_GROUP_NAME; true when the
  // mode settings loaded.
  virtual bool Load();
  virtual com::HRESULT Authenticate(logon::AuthOutput& output);
  virtual std::int32_t LoadModeSettings();
  virtual std::u16string GetModeTitle(std::uint32_t mode) const;
  virtual std::u16string GetModeGuidance(std::uint32_t mode) const = 0;
  virtual void LoadLastUser() = 0;
  virtual void LoadFieldLabels();
  virtual com::LONG GetOperationType() const = 0;

  void SetMode(std::int32_t mode) { mode_ = mode; }
  std::int32_t GetMode() const { return mode_; }
  std::u16string GetAccountLabel() const;
  std::u16string GetPasswordLabel() const;
  std::u16string GetGroupLabel() const;
  const std::u16string& mode_title(std::uint32_t mode) const { return titles_.at(mode); }

  bool IsLocked() { return lock_out_.IsLocked(); }
  void ResetFailures() { lock_out_.ResetFailures(); }
  const logon::LockOut& lock_out() const { return lock_out_; }

  // Inputs of the next run, set just before it.
  logon::AuthRunInputs& inputs() { return run_.inputs; }
  const logon::AuthRunResults& results() const { return run_.results; }
  // Test and tool seams: where the run's providers come from.
  logon::AuthRun& run() { return run_; }

  bool group_mode() const { return run_.inputs.group_mode; }

 private:
  std::int32_t mode_ = -1;
  std::u16string account_label_;
  std::u16string password_label_;
  std::array<std::u16string, 16> titles_;
  logon::AuthRun run_;
  logon::LockOut lock_out_;
};

class ScrnModalHubAuthCred : public ScrnAuthCred {
 public:
  class EmergencyPasswordScreen : public GINACOMMON::ScrnCred {
   public:
    EmergencyPasswordScreen() : ScrnCred(u"EMPWD") {}
    // TEXT of SCREEN\EMPWD.
    void LoadText();
    // That text, or string 1210 when empty; the second text is string 1211.
    std::u16string GetText() const;
    std::u16string GetSecondText() const;

   private:
    std::u16string text_;
  };

  // Kind 0 for "LOGON", 1 for "UNLOCK" (any case), -1 otherwise.
  explicit ScrnModalHubAuthCred(std::u16string name);

  std::u16string GetModeGuidance(std::uint32_t mode) const override;
  void LoadLastUser() override;
  com::LONG GetOperationType() const override;

  int kind() const { return kind_; }
  EmergencyPasswordScreen& emergency() { return emergency_; }
  const std::u16string& last_sam_user() const { return last_sam_user_; }
  const std::u16string& last_user() const { return last_user_; }

 private:
  int kind_;
  EmergencyPasswordScreen emergency_;
  std::u16string last_sam_user_;
  std::u16string last_user_;
};

}  // namespace torven
