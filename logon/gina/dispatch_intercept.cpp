#include "logon/gina/dispatch_intercept.h"

#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

#include "logon/gina/stub_gina.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace torven::gina {
namespace {

namespace ui = platform::ui;

// Set by the last InterceptDispatch; read from any thread.
std::atomic<const wlx::WlxDispatch*> g_winlogon{nullptr};
std::atomic<GINACOMMON::StubGina*> g_gina{nullptr};
std::atomic<GinaContext*> g_context{nullptr};

const wlx::WlxDispatch& Winlogon() { return *g_winlogon.load(); }

// Forwards to Winlogon's entry `Member`, or answers `missing` without one.
template <auto Member, auto Missing>
struct Forward {
  template <class... Args>
  static auto Call(Args... args) {
    const auto entry = Winlogon().*Member;
    if (entry == nullptr) return static_cast<decltype(entry(args...))>(Missing);
    return entry(args...);
  }
};

template <auto Member, auto Missing, class Proc>
struct Interception;
template <auto Member, auto Missing, class R, class... Args>
struct Interception<Member, Missing, R (*)(Args...)> {
  static R Call(Args... args) { return Forward<Member, Missing>::Call(args...); }
};

// Winlogon's entry `Member`, forwarding, with `Missing` when it is null.
template <auto Member, auto Missing>
constexpr auto Forwarding() {
  using Proc = std::remove_reference_t<decltype(std::declval<wlx::WlxDispatch>().*Member)>;
  return &Interception<Member, Missing, Proc>::Call;
}

// The system GINA names its own context: we keep it as the system GINA's
// and leave Winlogon holding ours, which every export needs.
void SetContextPointer(wlx::HANDLE wlx, wlx::PVOID system_context) {
  GinaContext* context = g_context.load();
  if (context != nullptr) context->systemGinaContext = system_context;
  if (const auto forward = Winlogon().WlxSetContextPointer) {
    forward(wlx, context != nullptr ? context : system_context);
  }
}

// A cancelled change-password dialog over a hidden owner (the system
// GINA's own dialog that the hand-over hid) cancels the owner too.
int DialogBoxParam(wlx::HANDLE wlx, wlx::HINSTANCE instance, wlx::PCWSTR name, wlx::HWND owner,
                   wlx::DlgProc procedure, wlx::LPARAM parameter) {
  const auto forward = Winlogon().WlxDialogBoxParam;
  if (forward == nullptr) return wlx::kEPointer;
  const int result = forward(wlx, instance, name, owner, procedure, parameter);
  if (wlx::ResourceNumber(name) == kChangePasswordTemplate && result == ui::kIdCancel && owner != 0) {
    const auto info = ui::GetWindowInfo(owner);
    if (info && !info->Visible()) {
      ui::SendMessage(owner, ui::kWmCommand, ui::MakeCommandWParam(ui::kIdCancel, 0), 0);
    }
  }
  return result;
}

int ChangePasswordNotify(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* info, wlx::DWORD change_info) {
  if (auto* gina = g_gina.load()) (void)gina->OnChangePasswordNotify(wlx, info, change_info);
  const auto forward = Winlogon().WlxChangePasswordNotify;
  return forward != nullptr ? forward(wlx, info, change_info) : wlx::kEPointer;
}

int ChangePasswordNotifyEx(wlx::HANDLE wlx, wlx::WlxMprNotifyInfo* info, wlx::DWORD change_info,
                           wlx::PWSTR provider, wlx::PVOID reserved) {
  if (auto* gina = g_gina.load()) (void)gina->OnChangePasswordNotifyEx(wlx, info, change_info, provider, reserved);
  const auto forward = Winlogon().WlxChangePasswordNotifyEx;
  return forward != nullptr ? forward(wlx, info, change_info, provider, reserved) : wlx::kEPointer;
}

void Win31Migrate(wlx::HANDLE wlx) {
  if (const auto forward = Winlogon().WlxWin31Migrate) forward(wlx);
}

using D = wlx::WlxDispatch;

const D kInterceptions = {
    // 1.0
    Forwarding<&D::WlxUseCtrlAltDel, 0>(),
    SetContextPointer,
    Forwarding<&D::WlxSasNotify, 0>(),
    Forwarding<&D::WlxSetTimeout, 0>(),
    Forwarding<&D::WlxAssignShellProtection, 0>(),
    Forwarding<&D::WlxMessageBox, 0>(),
    Forwarding<&D::WlxDialogBox, wlx::kEPointer>(),
    DialogBoxParam,
    Forwarding<&D::WlxDialogBoxIndirect, wlx::kEPointer>(),
    Forwarding<&D::WlxDialogBoxIndirectParam, wlx::kEPointer>(),
    Forwarding<&D::WlxSwitchDesktopToUser, wlx::kEPointer>(),
    Forwarding<&D::WlxSwitchDesktopToWinlogon, wlx::kEPointer>(),
    ChangePasswordNotify,
    // 1.1
    Forwarding<&D::WlxGetSourceDesktop, 0>(),
    Forwarding<&D::WlxSetReturnDesktop, 0>(),
    Forwarding<&D::WlxCreateUserDesktop, 0>(),
    ChangePasswordNotifyEx,
    // 1.2
    Forwarding<&D::WlxCloseUserDesktop, 0>(),
    // 1.3
    Forwarding<&D::WlxSetOption, 0>(),
    Forwarding<&D::WlxGetOption, 0>(),
    Win31Migrate,
    Forwarding<&D::WlxQueryClientCredentials, 0>(),
    Forwarding<&D::WlxQueryInetConnectorCredentials, 0>(),
    Forwarding<&D::WlxDisconnect, 0>(),
    Forwarding<&D::WlxQueryTerminalServicesData, static_cast<wlx::DWORD>(wlx::kEPointer)>(),
    // 1.4
    Forwarding<&D::WlxQueryConsoleSwitchCredentials, static_cast<wlx::DWORD>(wlx::kEPointer)>(),
    Forwarding<&D::WlxQueryTsLogonCredentials, wlx::kEPointer>(),
};

}  // namespace

bool InterceptDispatch(const wlx::WlxDispatch* winlogon, wlx::DWORD version, GINACOMMON::StubGina* gina,
                       GinaContext& context) {
  const std::size_t size = wlx::WlxDispatchSize(version);
  if (size == 0 || winlogon == nullptr) return false;
  g_winlogon.store(winlogon);
  g_gina.store(gina);
  g_context.store(&context);
  std::memcpy(&context.dispatch, &kInterceptions, size);
  context.dispatchTable = &context.dispatch;
  return true;
}

}  // namespace torven::gina
