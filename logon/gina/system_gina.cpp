/*
 * Resolves the system GINA's entry points by name and stores them as typed function pointers in a
 * SystemGina table. Binding runs in three steps: the common exports, the version negotiation
 * through one of them, then the exports the answered version adds. The table holds bare addresses,
 * so the caller has to keep the library object while it calls through them.
 */
#include "logon/gina/system_gina.h"

namespace torven::gina {
namespace {

class ModuleLibrary final : public SystemGinaLibrary {
 public:
  explicit ModuleLibrary(std::unique_ptr<platform::Module> module) : module_(std::move(module)) {}
  void* Resolve(const char* name) const override { return module_->Resolve(name); }

 private:
  std::unique_ptr<platform::Module> module_;
};

template <class Proc>
bool Bind(const SystemGinaLibrary& library, const char* name, Proc& proc) {
  proc = reinterpret_cast<Proc>(library.Resolve(name));
  return proc != nullptr;
}

// One token gives both the export string and the field, so a SystemGina field must be spelled like
// its export. The macro relies on locals named library and gina.
#define TORVEN_BIND(name) Bind(library, #name, gina.name)

bool BindCommon(const SystemGinaLibrary& library, SystemGina& gina) {
  return TORVEN_BIND(WlxNegotiate) && TORVEN_BIND(WlxInitialize) && TORVEN_BIND(WlxDisplaySASNotice) &&
         TORVEN_BIND(WlxLoggedOutSAS) && TORVEN_BIND(WlxActivateUserShell) && TORVEN_BIND(WlxLoggedOnSAS) &&
         TORVEN_BIND(WlxDisplayLockedNotice) && TORVEN_BIND(WlxIsLockOk) && TORVEN_BIND(WlxWkstaLockedSAS) &&
         TORVEN_BIND(WlxIsLogoffOk) && TORVEN_BIND(WlxLogoff) && TORVEN_BIND(WlxShutdown);
}

// The sets are cumulative: 1.3 needs six exports beyond the common ones, 1.4 needs nine. An
// unlisted version gets no early TRUE, and the last comparison refuses it even when all nine are
// found.
wlx::BOOL BindByVersion(const SystemGinaLibrary& library, wlx::DWORD version, SystemGina& gina) {
  if (version == wlx::kWlxVersion1_0) return wlx::kTrue;
  if (!TORVEN_BIND(WlxScreenSaverNotify) || !TORVEN_BIND(WlxStartApplication)) return wlx::kFalse;
  if (version == wlx::kWlxVersion1_1 || version == wlx::kWlxVersion1_2) return wlx::kTrue;
  if (!TORVEN_BIND(WlxNetworkProviderLoad) || !TORVEN_BIND(WlxDisplayStatusMessage) ||
      !TORVEN_BIND(WlxGetStatusMessage) || !TORVEN_BIND(WlxRemoveStatusMessage)) {
    return wlx::kFalse;
  }
  if (version == wlx::kWlxVersion1_3) return wlx::kTrue;
  if (!TORVEN_BIND(WlxGetConsoleSwitchCredentials) || !TORVEN_BIND(WlxReconnectNotify) ||
      !TORVEN_BIND(WlxDisconnectNotify)) {
    return wlx::kFalse;
  }
  return version == wlx::kWlxVersion1_4 ? wlx::kTrue : wlx::kFalse;
}

#undef TORVEN_BIND

}  // namespace

std::unique_ptr<SystemGinaLibrary> LoadSystemGinaLibrary() {
  auto module = platform::Module::Load("MSGINA.DLL");
  if (!module) return nullptr;
  return std::make_unique<ModuleLibrary>(std::move(*module));
}

wlx::BOOL BindSystemGina(const SystemGinaLibrary& library, wlx::DWORD winlogon_version, wlx::DWORD* gina_version,
                         SystemGina& gina) {
  // Drops pointers from an earlier bind. A failed bind can still leave some fields filled, so only
  // a TRUE result makes the table usable.
  gina = SystemGina{};
  if (gina_version == nullptr || !BindCommon(library, gina)) return wlx::kFalse;
  if (!gina.WlxNegotiate(winlogon_version, gina_version)) return wlx::kFalse;
  return BindByVersion(library, *gina_version, gina);
}

}  // namespace torven::gina
