// The pages of the start-up authentication's tab control: CVerifyTabCtl
// (dialog 159: a user name and a logon destination, for verification) and
// CIdentifyTabCtl (dialog 160: a prompt only, for identification). Both are
// child dialogs of the start-up dialog, laid over the tab control's display
// area; they do no dialog keys of their own, so the start-up dialog's
// accelerators and its Escape work on them.
#pragma once

#include <string>

#include "common/wiping/secure_string.h"
#include "platform/result.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "useradmin/gate/gate_events.h"

namespace torven::useradmin {

// A page made from template `template_id` over `area` of `dialog`, hidden.
class AuthPage {
 public:
  AuthPage() = default;
  AuthPage(const AuthPage&) = delete;
  AuthPage& operator=(const AuthPage&) = delete;
  virtual ~AuthPage() = default;

  // False when the page could not be made.
  bool Create(const platform::ui::ResourceSet& resources, std::uint32_t template_id, platform::ui::WindowHandle dialog,
              const platform::ui::Rect& area);
  void Show(bool show) const;
  platform::ui::WindowHandle window() const { return window_; }

 protected:
  virtual void OnInitDialog() {}
  virtual void OnCommand(platform::ui::WParam) {}

 private:
  platform::ui::WindowHandle window_ = 0;
};

class CIdentifyTabCtl : public AuthPage {};

class CVerifyTabCtl : public AuthPage {
 public:
  // `logon_domain`: the running account's, selected in the logon-to list.
  CVerifyTabCtl(std::u16string logon_domain, const GateEvents& events)
      : logon_domain_(std::move(logon_domain)), events_(events) {}

  // What the administrator entered, trimmed.
  SecureString UserName() const;
  SecureString LogonTo() const;
  // The keyboard focus into the user name.
  void FocusUserName() const;

 protected:
  // Fills the logon-to list (this computer, then the trusted domains),
  // selects the logon domain; a list that cannot be filled is told (63488).
  void OnInitDialog() override;
  // A user name with "@" names its domain itself: the list is set aside.
  void OnCommand(platform::ui::WParam wparam) override;

 private:
  void SelectLogonDomain() const;

  std::u16string logon_domain_;
  const GateEvents& events_;
};

// `text` without white space at either end.
SecureString Trimmed(std::u16string_view text);

}  // namespace torven::useradmin
