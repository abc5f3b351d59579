// The base of every window the classic module shows: a modal dialog run
// through Winlogon's dialog service (the context's dispatch), so that
// Winlogon can end it on a Ctrl+Alt+Del (101), a time-out or a logoff. One
// dialog procedure serves all dialogs; the object rides in the window's
// properties. Texts come from the dialog's settings key GINA\DLG\<name>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logon/common/settings/screen_settings.h"
#include "logon/gina/gina_context.h"
#include "platform/gina.h"
#include "platform/ui/dialog_logo.h"
#include "platform/ui/window.h"

namespace torven::GINACOMMON {

namespace wlx = platform::gina;
namespace ui = platform::ui;
using gina::GinaContext;

// The module's dialog templates.
inline constexpr std::uint32_t kMessageTemplate = 1000;
inline constexpr std::uint32_t kWelcomeTemplate = 1001;
inline constexpr std::uint32_t kLockedTemplate = 1002;
inline constexpr std::uint32_t kEmergencyTemplate = 1003;
inline constexpr std::uint32_t kLogonTemplate = 2000;
inline constexpr std::uint32_t kShutdownTemplate = 2200;
inline constexpr std::uint32_t kUnlockTemplate = 3000;

// Dialog results the flows tell apart (Winlogon's 101..104 aside): the
// module's dialogs end with 143 plus the pressed button's command.
inline constexpr int kResultOk = 144;
inline constexpr int kResultCancel = 145;
inline constexpr int kResultInitFailed = 146;
inline constexpr int kResultEmergency = 1648;

// Control ids the dialogs share.
inline constexpr std::uint32_t kTextControl = 1001;
inline constexpr std::uint32_t kLogoControl = 1501;

class GinaDialog {
 public:
  // GINA\DLG\<name>, or GINA\DLG for no name.
  using GinaDialogSetting = logon::GinaDialogSetting;

  GinaDialog(GinaContext* context, wlx::HINSTANCE instance, std::uint32_t template_id, std::u16string_view name,
             ui::WindowHandle owner);
  virtual ~GinaDialog();
  GinaDialog(const GinaDialog&) = delete;
  GinaDialog& operator=(const GinaDialog&) = delete;

  virtual ui::LResult OnInitDialog();
  virtual void OnClose() {}
  // Gives back and frees the logo shown from LOGO.
  virtual void OnDestroy();
  virtual ui::LResult OnCommand(ui::WParam wparam, ui::LParam lparam);
  virtual ui::LResult OnNotify(ui::WParam, ui::LParam) { return 1; }
  virtual ui::LResult OnHotKey(ui::WParam, ui::LParam) { return 1; }
  // Messages of the dialog's own (none in the base).
  virtual ui::LResult OnOtherMessage(std::uint32_t, ui::WParam, ui::LParam) { return 0; }
  virtual void OnOK();
  virtual void OnCancel();
  virtual void ApplyTexts();
  // The picture file LOGO names, in place of the template's logo (1501).
  virtual void ApplyLogo();

  // Runs the dialog through Winlogon's WlxDialogBoxParam: its end code, or
  // Winlogon's 101..104; 0 without Winlogon's handle or dispatch.
  virtual ui::LResult DoModal();

  // The one dialog procedure.
  static wlx::INT_PTR DialogProc(wlx::HWND dialog, wlx::UINT message, wlx::WPARAM wparam, wlx::LPARAM lparam);

  // Ctrl+Alt+Q and its like, under the atom "HOT_KEY_DIALOG_ATOM": 0, or the
  // error; the dialog then runs without it.
  std::uint32_t RegisterDialogHotKey(std::uint32_t virtual_key, std::uint32_t modifiers);

  void EnableControl(std::uint32_t id, bool enable) const;
  void ShowControl(std::uint32_t id, bool show) const;
  std::u16string GetControlText(std::uint32_t id) const;
  bool SetControlText(std::uint32_t id, std::u16string_view text) const;
  bool HasControl(std::uint32_t id) const;
  void EndDialog(ui::LResult result) const;

  ui::WindowHandle window() const { return window_; }
  GinaContext* context() const { return context_; }
  wlx::HINSTANCE instance() const { return instance_; }
  const GinaDialogSetting& setting() const { return setting_; }

 protected:
  // Centres over a shown owner, else over the work area, kept inside the
  // work area; without an owner, across the screen at the middle and down
  // at a third.
  void Centre() const;

 private:
  GinaContext* context_;
  wlx::HINSTANCE instance_;
  std::uint32_t template_id_;
  std::u16string name_;
  ui::WindowHandle owner_;
  ui::WindowHandle window_ = 0;
  std::uint16_t hotKeyAtom_ = 0;
  ui::DialogLogo logo_;
  GinaDialogSetting setting_;
};

}  // namespace torven::GINACOMMON
