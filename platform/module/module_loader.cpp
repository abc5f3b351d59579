#include "platform/module_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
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

// How many Modules hold each loaded file, so that DllMain hears of the
// file's first load and last unload only.
class AttachCounts {
 public:
  // True when this is the file's first holder.
  bool Add(void* handle) {
    std::lock_guard lock(mutex_);
    return ++counts_[handle] == 1;
  }
  // True when this was the file's last holder.
  bool Remove(void* handle) {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(handle);
    if (found == counts_.end() || --found->second > 0) return false;
    counts_.erase(found);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<void*, int> counts_;
};

// Never destroyed: Modules held by other statics unload during the
// process's exit, after this file's statics would be gone.
AttachCounts& Attached() {
  static AttachCounts& counts = *new AttachCounts;
  return counts;
}

bool CallDllMain(void* handle, std::uint32_t reason) {
  const auto entry = reinterpret_cast<DllMainFunction>(dlsym(handle, "DllMain"));
  return entry == nullptr || entry(handle, reason, nullptr) != 0;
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
    if (Attached().Add(handle.get()) && !CallDllMain(handle.get(), kDllProcessAttach)) {
      Attached().Remove(handle.get());
      return LoadFailed(kErrorDllInitFailed, "DllMain of '" + file.string() + "' refused the load");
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

Module::~Module() {
  if (Attached().Remove(handle_)) CallDllMain(handle_, kDllProcessDetach);
  dlclose(handle_);
}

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

const ui::ResourceSet* ModuleResources(const Module& module) {
  const auto instance = reinterpret_cast<ModuleInstanceFunction>(module.Resolve(kModuleInstanceExport));
  return instance != nullptr ? instance() : nullptr;
}

}  // namespace torven::platform
