/*
 * Turns a CLSID into an object by finding its registered server module, loading it once per path
 * and asking its class factory for the instance. A ProgID is first resolved to a CLSID and then
 * takes the same route. When no in-process class is found and the context allows it, creation
 * passes to a local server instead. Loaded modules stay in one mutex-guarded table shared by
 * lookup and unloading.
 */
#include "platform/com/creation.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/classes_root.h"
#include "platform/com/guid_text.h"
#include "platform/com/local_socket.h"
#include "platform/module_loader.h"
#include "platform/text.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

// Servers loaded by creation, by the path they were loaded from. Never
// destroyed: a server may still be in use while the process ends.
struct LoadedServers {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<platform::Module>> modules;
};

LoadedServers& Servers() {
  static auto* servers = new LoadedServers;
  return *servers;
}

// The InprocServer32 path of `clsid`, or null when not registered.
std::optional<std::string> ServerPathOf(REFCLSID clsid) {
  auto key = OpenClassesRoot(ClassKeyPath(clsid) + u"\\InprocServer32", registry::Access::kRead);
  if (!key) return std::nullopt;
  auto path = key->GetString(std::string_view{});
  if (!path || path->empty()) return std::nullopt;
  return *path;
}

// The DllGetClassObject of the server at `path`, loading it on first use.
HRESULT ClassObjectEntry(const std::string& path, DllGetClassObjectFunction* entry) {
  // Lookup and load happen under one lock, so two threads asking for the same path share one
  // module. A failed load leaves no entry, and the next call tries again.
  LoadedServers& servers = Servers();
  std::lock_guard lock(servers.mutex);
  auto found = servers.modules.find(path);
  if (found == servers.modules.end()) {
    auto module = platform::Module::Load(path);
    if (!module) return CO_E_DLLNOTFOUND;
    found = servers.modules.emplace(path, std::move(*module)).first;
  }
  *entry = reinterpret_cast<DllGetClassObjectFunction>(found->second->Resolve("DllGetClassObject"));
  return *entry == nullptr ? CO_E_ERRORINDLL : S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*reserved*/, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const auto path = ServerPathOf(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;
  DllGetClassObjectFunction entry = nullptr;
  const HRESULT hr = ClassObjectEntry(*path, &entry);
  if (FAILED(hr)) return hr;
  return entry(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr && iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::kIid, reinterpret_cast<void**>(&factory));
  // A context of 0x4 alone also arrives here, since 0x4 & 0x1 is 0 and CoGetClassObject reports
  // the class as not registered. A module that is registered but fails to load returns its own
  // error below and is not replaced by a local server.
  if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER) != 0) {
    return outer != nullptr ? CLASS_E_NOAGGREGATION : CreateLocalInstance(clsid, iid, object);
  }
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  LoadedServers& servers = Servers();
  std::lock_guard lock(servers.mutex);
  for (auto it = servers.modules.begin(); it != servers.modules.end();) {
    auto can_unload = reinterpret_cast<DllCanUnloadNowFunction>(it->second->Resolve("DllCanUnloadNow"));
    // A module without the export is kept, as nothing says its code is out of use. erase returns
    // the next entry, so the walk goes on from a valid iterator.
    if (can_unload != nullptr && can_unload() == S_OK) {
      it = servers.modules.erase(it);
    } else {
      ++it;
    }
  }
}

HRESULT CreateInstanceByProgId(const char16_t* prog_id, DWORD context, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  CLSID clsid{};
  const HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, context, iid, object);
}

}  // namespace torven::com
