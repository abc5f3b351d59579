#include "platform/module_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <new>

#include "platform/host.h"
#include "platform/last_error.h"
#include "platform/module/module_file.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

thread_local std::string t_last_load_error;

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

Result<std::unique_ptr<Module>> LoadFailed(Win32Error code, std::string text) {
  t_last_load_error = std::move(text);
  SetLastWin32Error(code);
  return Result<std::unique_ptr<Module>>::Error(code);
}

}  // namespace

Result<std::unique_ptr<Module>> Module::Load(const fs::path& path) {
  try {
    // dlopen() only ever sees an absolute path, so its own search
    // (LD_LIBRARY_PATH, the cache) never comes into play.
    fs::path file = ModuleFile(path);
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(file, error)) {
      return LoadFailed(kErrorModNotFound, "no module file for '" + path.string() + "'");
    }
    std::unique_ptr<void, LibraryCloser> handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (handle == nullptr) {
      const char* reason = dlerror();
      return LoadFailed(kErrorBadFormat, reason != nullptr ? reason : "cannot load '" + file.string() + "'");
    }
    std::unique_ptr<Module> module(new Module(handle.get(), std::move(file)));
    handle.release();
    return module;
  } catch (const std::bad_alloc&) {
    SetLastWin32Error(kErrorNotEnoughMemory);
    return Result<std::unique_ptr<Module>>::Error(kErrorNotEnoughMemory);
  }
}

std::string Module::LastLoadError() {
  try {
    return t_last_load_error;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

Module::Module(void* handle, fs::path path) : handle_(handle), path_(std::move(path)) {}

Module::~Module() { dlclose(handle_); }

void* Module::Resolve(const char* name) const {
  void* address = name != nullptr ? dlsym(handle_, name) : nullptr;
  if (address == nullptr) SetLastWin32Error(kErrorProcNotFound);
  return address;
}

Result<fs::path> ModulePathOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr || map->l_name == nullptr) {
    return Result<fs::path>::Error(kErrorModNotFound);
  }
  try {
    // The dynamic linker names the program itself "".
    if (map->l_name[0] == '\0') return HostProgramPath();
    return fs::path(map->l_name);
  } catch (const std::bad_alloc&) {
    return Result<fs::path>::Error(kErrorNotEnoughMemory);
  }
}

}  // namespace torven::platform
