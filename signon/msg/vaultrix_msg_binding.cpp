/*
 * Loads the message library and binds its entry points by name, giving the caller either a
 * complete set or an error, so no returned pointer needs a null check.
 */
#include "signon/msg/vaultrix_msg.h"

namespace torven::signon {

platform::Result<VaultrixMsgLibrary> LoadVaultrixMsg(const std::filesystem::path& path) {
  auto loaded = platform::Module::Load(path);
  if (!loaded) return platform::Result<VaultrixMsgLibrary>::Error(loaded.error());
  VaultrixMsgLibrary library;
  const platform::Module& m = **loaded;
  if (!(m.Bind("VXGetMessage", library.VXGetMessage) && m.Bind("VXMessageBoxW", library.VXMessageBoxW) &&
        m.Bind("VXMessageBoxA", library.VXMessageBoxA) && m.Bind("VXLogEventW", library.VXLogEventW) &&
        m.Bind("VXErrorLogW", library.VXErrorLogW) && m.Bind("VXAutoLogW", library.VXAutoLogW) &&
        m.Bind("VXAutoSpecifiedLogW", library.VXAutoSpecifiedLogW))) {
    return platform::Result<VaultrixMsgLibrary>::Error(platform::kErrorProcNotFound);
  }
  // Moved last, because m refers to the module that loaded owns until here. The module must stay
  // with the pointers, which are valid only while it lives.
  library.module = std::move(*loaded);
  return library;
}

}  // namespace torven::signon
