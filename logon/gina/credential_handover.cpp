#include "logon/gina/credential_handover.h"

#include "platform/session.h"
#include "platform/thread.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/window.h"

namespace torven::gina {
namespace {

namespace ui = platform::ui;

// The system GINA's controls.
constexpr std::uint32_t kLogonUser = 1502;
constexpr std::uint32_t kLogonPassword = 1503;
constexpr std::uint32_t kLogonDomain = 1504;
constexpr std::uint32_t kUnlockUser = 1953;
constexpr std::uint32_t kUnlockPassword = 1954;
constexpr std::uint32_t kUnlockDomain = 1956;

constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);

bool IsActivation(ui::WParam wparam) { return (wparam & 0xFFFF) != ui::kWaInactive; }

bool IsSystemDialog(ui::WindowHandle window, std::uint32_t user_control) {
  return ui::GetDlgItem(window, ui::kIdOk) != 0 && ui::GetDlgItem(window, user_control) != 0;
}

ui::WParam Command(std::uint32_t id) { return ui::MakeCommandWParam(id, 0); }

struct FillControls {
  std::uint32_t user;
  std::uint32_t password;
  std::uint32_t domain;
};

// The user text: the user name alone when the domain box takes the domain
// (or there is no box), else the name qualified with its domain.
std::u16string UserTextFor(ui::WindowHandle dialog, std::uint32_t domain_control, const StoredCredentials& stored) {
  const ui::WindowHandle box = ui::GetDlgItem(dialog, domain_control);
  if (box == 0) return stored.userName;
  const std::u16string domain = stored.domain;
  const ui::LResult found = ui::SendMessage(box, ui::kCbSelectString, static_cast<ui::WParam>(-1),
                                            reinterpret_cast<ui::LParam>(domain.c_str()));
  return found == ui::kCbErr ? FormatQualifiedUser(stored.domain, stored.userName) : stored.userName;
}

// Sets the fields and asks for OK (or cancels when a field will not take
// its text) through `deliver`.
std::int32_t Fill(ui::WindowHandle dialog, const FillControls& controls,
                  const std::function<void(ui::WindowHandle, ui::WParam)>& deliver) {
  const StoredCredentials& stored = StoredCredentials::Process();
  const std::u16string user = UserTextFor(dialog, controls.domain, stored);
  const ui::WindowHandle user_edit = ui::GetDlgItem(dialog, controls.user);
  const ui::WindowHandle password_edit = ui::GetDlgItem(dialog, controls.password);
  if (user_edit == 0 || password_edit == 0 || !ui::SetWindowText(user_edit, user).ok() ||
      !ui::SetWindowText(password_edit, stored.password.view()).ok()) {
    deliver(dialog, Command(ui::kIdCancel));
    return kEFail;
  }
  deliver(dialog, Command(ui::kIdOk));
  return 0;
}

// Installs the hook for the first nested hand-over, runs it, and removes
// the hook with the last.
int WithHook(void (*procedure)(const ui::CallWndProcRecord&), const std::function<int()>& hand_over) {
  StoredCredentials& stored = StoredCredentials::Process();
  if (stored.hookUseCount.fetch_add(1) == 0) {
    auto hook = ui::SetWindowsHookEx(
        ui::kWhCallWndProc,
        [procedure](int code, ui::WParam wparam, ui::LParam lparam) {
          const ui::HookHandle self = StoredCredentials::Process().hook;
          if (code >= 0 && lparam != 0) procedure(*reinterpret_cast<const ui::CallWndProcRecord*>(lparam));
          return ui::CallNextHookEx(self, code, wparam, lparam);
        },
        platform::CurrentThreadId());
    if (!hook) {
      stored.hookUseCount.fetch_sub(1);
      return 2;
    }
    stored.hook = *hook;
  }
  const int result = hand_over();
  if (stored.hookUseCount.fetch_sub(1) == 1 && stored.hook != 0) {
    (void)ui::UnhookWindowsHookEx(stored.hook);
    stored.hook = 0;
  }
  return result;
}

}  // namespace

StoredCredentials& StoredCredentials::Process() {
  static StoredCredentials stored;
  return stored;
}

void StoredCredentials::Set(const char16_t* new_domain, const char16_t* new_user, const char16_t* new_password) {
  domain = new_domain != nullptr ? new_domain : u"";
  userName = new_user != nullptr ? new_user : u"";
  password.Empty();
  password = SecureString(new_password != nullptr ? std::u16string_view(new_password) : std::u16string_view());
}

void StoredCredentials::Clear() {
  domain.clear();
  userName.clear();
  password.Empty();
}

int HandOverLogon(const std::function<int()>& system_logged_out_sas) {
  StoredCredentials& stored = StoredCredentials::Process();
  // A dialog remembered by an earlier hand-over is no business of this one.
  stored.systemDialog = 0;
  return WithHook(&LogonHookProc, [&] {
    stored.fillPending = 1;
    const int result = system_logged_out_sas();
    stored.fillPending = 0;
    return result;
  });
}

int HandOverUnlock(const std::function<int()>& system_locked_sas) {
  StoredCredentials::Process().systemDialog = 0;
  return WithHook(&UnlockHookProc, system_locked_sas);
}

namespace {

// The system GINA's dialog is hidden as it is activated and remembered as
// it becomes the active program; which message fills it differs.
struct HookRules {
  std::uint32_t user_control;
  bool fill_on_show;      // WM_SHOWWINDOW showing the dialog fills it
  bool fill_on_activate;  // WM_ACTIVATEAPP activating it fills it
  std::int32_t (*fill)(ui::WindowHandle);
};

void HookProc(const ui::CallWndProcRecord& message, const HookRules& rules) {
  if (!IsSystemDialog(message.hwnd, rules.user_control)) {
    CancelOnOtherWindow(message);
    return;
  }
  switch (message.message) {
    case ui::kWmActivate:
      if (IsActivation(message.wParam)) (void)ui::ShowWindow(message.hwnd, false);
      break;
    case ui::kWmShowWindow:
      if (message.wParam != 0 && rules.fill_on_show) (void)rules.fill(message.hwnd);
      break;
    case ui::kWmActivateApp:
      if (message.wParam != 0) {
        StoredCredentials::Process().systemDialog = message.hwnd;
        (void)ui::ShowWindow(message.hwnd, false);
        if (rules.fill_on_activate) (void)rules.fill(message.hwnd);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// A remote session's logon dialog is filled as it shows, the console's as
// it becomes the active program.
void LogonHookProc(const ui::CallWndProcRecord& message) {
  const bool remote = platform::IsRemoteSession();
  HookProc(message, {kLogonUser, remote, !remote, &FillSystemLogonDialog});
}

void UnlockHookProc(const ui::CallWndProcRecord& message) {
  HookProc(message, {kUnlockUser, true, false, &FillSystemUnlockDialog});
}

// Another window of the thread: the system GINA's error box over the hidden
// dialog. Its closing cancels the dialog, so the system GINA returns and the
// flow shows our own dialog again.
void CancelOnOtherWindow(const ui::CallWndProcRecord& message) {
  StoredCredentials& stored = StoredCredentials::Process();
  if (message.message != ui::kWmActivate || stored.systemDialog == 0) return;
  if (IsActivation(message.wParam)) {
    (void)ui::ShowWindow(stored.systemDialog, false);
    return;
  }
  const ui::WindowHandle dialog = stored.systemDialog;
  stored.systemDialog = 0;
  ui::SendMessage(dialog, ui::kWmCommand, Command(ui::kIdCancel), 0);
}

// Filled once per hand-over: the flag is cleared before OK is sent, as the
// system GINA's error box runs inside that send and shows the dialog again;
// a second fill would send the refused password once more.
std::int32_t FillSystemLogonDialog(ui::WindowHandle dialog) {
  StoredCredentials& stored = StoredCredentials::Process();
  if (stored.fillPending == 0) return 0;
  stored.fillPending = 0;
  return Fill(dialog, {kLogonUser, kLogonPassword, kLogonDomain}, [](ui::WindowHandle window, ui::WParam command) {
    ui::SendMessage(window, ui::kWmCommand, command, 0);
  });
}

std::int32_t FillSystemUnlockDialog(ui::WindowHandle dialog) {
  return Fill(dialog, {kUnlockUser, kUnlockPassword, kUnlockDomain}, [](ui::WindowHandle window, ui::WParam command) {
    (void)ui::PostMessage(window, ui::kWmCommand, command, 0);
  });
}

std::u16string FormatQualifiedUser(std::u16string_view domain, std::u16string_view user) {
  if (domain.empty()) return std::u16string(user);
  if (domain.find(u'.') != std::u16string_view::npos) return std::u16string(user) + u"@" + std::u16string(domain);
  return std::u16string(domain) + u"\\" + std::u16string(user);
}

}  // namespace torven::gina
