#include "signon/msg/vaultrix_msg.h"

namespace torven::signon {
namespace {

template <class F>
bool Bind(const platform::Module& module, const char* name, F& function) {
  function = reinterpret_cast<F>(module.Resolve(name));
  return function != nullptr;
}

}  // namespace

platform::Result<VaultrixMsgLibrary> LoadVaultrixMsg(const std::filesystem::path& path) {
  auto loaded = platform::Module::Load(path);
  if (!loaded) return platform::Result<VaultrixMsgLibrary>::Error(loaded.error());
  VaultrixMsgLibrary library;
  const platform::Module& m = **loaded;
  if (!(Bind(m, "VXGetMessage", library.VXGetMessage) && Bind(m, "VXMessageBoxW", library.VXMessageBoxW) &&
        Bind(m, "VXMessageBoxA", library.VXMessageBoxA) && Bind(m, "VXLogEventW", library.VXLogEventW) &&
        Bind(m, "VXErrorLogW", library.VXErrorLogW) && Bind(m, "VXAutoLogW", library.VXAutoLogW) &&
        Bind(m, "VXAutoSpecifiedLogW", library.VXAutoSpecifiedLogW))) {
    return platform::Result<VaultrixMsgLibrary>::Error(platform::kErrorProcNotFound);
  }
  library.module = std::move(*loaded);
  return library;
}

}  // namespace torven::signon
