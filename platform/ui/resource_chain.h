// The process's resource chain: where a program's code finds its dialogs,
// texts and pictures when they live in other modules. Extension modules
// (such as a program's satellite resource module) join it when they load
// and leave it when they unload; a lookup asks the joined sets, the newest
// first, and then the program's own set.
//
// The chain is process state and may be read and changed from any thread
// (a program's worker threads load texts too).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/export.h"
#include "platform/module_loader.h"
#include "platform/result.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace torven::platform::ui {

// Adds `resources` (not null; it must stay alive until it leaves) to the
// chain, searched before the sets joined earlier. A set joined twice is
// searched at its newer place and stays until it has left twice.
TORVEN_PLATFORM_API void JoinResourceChain(const ResourceSet* resources);

// Takes the newest join of `resources` out of the chain; nothing when it
// is not there.
TORVEN_PLATFORM_API void LeaveResourceChain(const ResourceSet* resources);

// The program's own resources, searched after every joined set (null:
// none). The set must stay alive until it is replaced.
TORVEN_PLATFORM_API void SetProgramResources(const ResourceSet* resources);

// LoadString through the chain: the first set that has string `id` (in the
// thread's language, else another of that set's languages) gives it.
TORVEN_PLATFORM_API std::optional<std::u16string> LoadChainString(std::uint32_t id);

// The first dialog template `id` of the chain, or null; it lives as long as
// the set that holds it stays in the chain.
TORVEN_PLATFORM_API const DialogTemplate* FindChainDialog(std::uint32_t id);

// The set that FindChainDialog takes template `id` from (its module, which
// a dialog made from it loads its pictures from), or null.
TORVEN_PLATFORM_API const ResourceSet* FindChainDialogResources(std::uint32_t id);

// DialogBoxParam with the chain's dialog template `id` (parameter 0), as a
// program shows its resource module's dialogs; kDialogFailed when no set
// of the chain holds it.
TORVEN_PLATFORM_API LResult ChainDialogBox(std::uint32_t id, WindowHandle owner, DialogProcedure procedure);

// ChainDialogBox with the member `procedure` of `dialog` (the object that
// keeps the dialog's state) as the dialog's procedure.
template <class Dialog>
LResult ChainDialogBox(std::uint32_t id, WindowHandle owner, Dialog* dialog,
                       LResult (Dialog::*procedure)(WindowHandle, std::uint32_t, WParam, LParam)) {
  return ChainDialogBox(id, owner, [dialog, procedure](WindowHandle window, std::uint32_t message, WParam wparam,
                                                       LParam lparam) {
    return (dialog->*procedure)(window, message, wparam, lparam);
  });
}

// The first accelerator table `id` of the chain (LoadAccelerators, as a
// program finds its resource module's table), or nothing.
TORVEN_PLATFORM_API std::optional<AcceleratorTable> LoadChainAccelerators(std::uint32_t id);

// LoadMenu through the chain: a new menu from the first menu template `id`
// of the chain (menus.h; the caller destroys it); 1814 when no set holds it.
TORVEN_PLATFORM_API Result<MenuHandle> LoadChainMenu(std::uint32_t id);

// The first bitmap `id` of the chain, or null.
TORVEN_PLATFORM_API std::shared_ptr<const Bitmap> LoadChainBitmap(std::uint32_t id);

// Loads the program's satellite resource module: the host program's file
// name (HostProgramPath(), an ".exe" ending left out) followed by "JPN.dll",
// in the program's own folder, loaded by that full path and never looked
// for anywhere else. The module joins the chain itself while it is loaded.
// 2 when the host program's path has no folder, else Module::Load's errors
// (126 when there is no such file).
[[nodiscard]] TORVEN_PLATFORM_API Result<std::unique_ptr<Module>> LoadResourceSatellite();

}  // namespace torven::platform::ui
