// The dialogs in which a person authenticates to the classic module: the
// enabled authentication modes as tabs, the fields each mode needs (user
// and logon destination, group, password), and the same authentication run
// as the tile provider's. A verified account is stored for the hand-over
// to the system GINA and the dialog ends with 144; Ctrl+Alt+Q ends it with
// 1648 for the emergency key. A finger watcher starts the run when a
// finger lies on the sensor.
//
// Everything here runs on the dialog's thread: the watcher posts, and the
// domain-list thread changes the domain list only by its messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/wiping/secure_string.h"
#include "logon/common/auth_run/auth_run.h"
#include "logon/gina/cfw_for_gina.h"
#include "logon/gina/combo_domain_list.h"
#include "logon/gina/domain_list.h"
#include "logon/gina/gina_dialog.h"

namespace torven {

class MHubGina;

class AuthDialog : public GINACOMMON::GinaDialog {
 public:
  enum class Direction { kToControls, kFromControls };

  AuthDialog(GINACOMMON::GinaContext* context, platform::gina::HINSTANCE instance, std::uint32_t template_id,
             std::u16string_view name, MHubGina& gina);
  ~AuthDialog() override;

  platform::ui::LResult OnInitDialog() override;
  platform::ui::LResult OnCommand(platform::ui::WParam wparam, platform::ui::LParam lparam) override;
  platform::ui::LResult OnNotify(platform::ui::WParam wparam, platform::ui::LParam lparam) override;
  platform::ui::LResult OnHotKey(platform::ui::WParam wparam, platform::ui::LParam lparam) override;
  platform::ui::LResult OnOtherMessage(std::uint32_t message, platform::ui::WParam wparam,
                                       platform::ui::LParam lparam) override;
  void OnOK() override;
  void OnCancel() override;

  virtual bool ExchangeData(Direction direction);
  virtual void ApplyMode(int mode);
  virtual void InitModeTabs();
  virtual std::u16string GetModeName(int mode) const;
  virtual std::u16string GetModeGuidance(int mode) const = 0;
  virtual void LoadDefaults() = 0;
  virtual void ApplyLabels();
  virtual com::LONG GetKind() const = 0;

  int currentMode() const { return currentMode_.load(); }
  bool groupMode() const { return groupMode_; }
  // Modes 0 and 1 wait for a finger.
  bool WatchesInCurrentMode() const;
  bool busy() const { return busy_; }
  const CFWforGINA* watcher() const { return watcher_.get(); }

 protected:
  // The guidance string of `mode` among the dialog's defaults: base + 1 for
  // mode 0, + 4 (group mode) or + 2 for mode 1, + 3 for mode 2, else base.
  std::u16string DefaultGuidance(int mode, std::uint32_t base) const;
  void StartWatch(bool wait);
  void StopWatch();
  // The watch again after a run or a closed dialog (modes 0 and 1).
  void RestartWatch();
  MHubGina& gina() const { return gina_; }

  std::u16string userName_;
  std::u16string domain_;
  SecureString password_;
  std::u16string groupName_;
  bool busy_ = false;

 private:
  void StartDomainList();
  // The domain list serves only while the user text names no domain.
  void ApplyUserTextRule();
  int SelectedTabMode() const;
  void RunAuthentication();

  MHubGina& gina_;
  std::atomic<int> currentMode_{-1};
  bool groupMode_ = false;
  bool sequentialMode_ = false;
  std::u16string bspUuid_;
  std::uint32_t threadSleepTime_ = 2000;
  std::uint32_t threadTerminateTime_ = 10000;
  logon::AuthRunResults results_;
  std::unique_ptr<gina::ComboDomainList> domainBox_;
  gina::DomainListThread domainThread_;
  std::unique_ptr<CFWforGINA> watcher_;
};

}  // namespace torven
