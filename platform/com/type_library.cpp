// Publication, registration and loading of type libraries.
#include "platform/com/type_library.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/com/classes_root.h"
#include "platform/guid.h"
#include "platform/module_loader.h"
#include "platform/text.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

// Gives GUIDs a strict order, field by field, so that they can be keys of the std::map in Found.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::tie(a.data1, a.data2, a.data3, a.data4) < std::tie(b.data1, b.data2, b.data3, b.data4);
  }
};

// Libraries published by the modules loaded in this process. Never
// destroyed: modules unpublish while the process ends.
struct Publications {
  std::mutex mutex;
  std::vector<const TypeLibraryInfo*> libraries;
};

// Created on first use, so it is ready even for a static LibraryPublication whose constructor runs
// before other globals are set up.
Publications& Published() {
  static auto* publications = new Publications;
  return *publications;
}

const TypeLibraryInfo* FindPublished(REFGUID libid) {
  Publications& published = Published();
  std::lock_guard lock(published.mutex);
  // Searches from the newest entry back, so when two modules publish the same LIBID the one loaded
  // last wins.
  for (auto it = published.libraries.rbegin(); it != published.libraries.rend(); ++it) {
    if ((*it)->libid == libid) return *it;
  }
  return nullptr;
}

// Libraries found through the registry, with the modules that publish
// them, kept loaded for the life of the process.
struct Found {
  // Separate from Publications' mutex because it is held while a module loads, and that module's
  // LibraryPublication then takes the other one. The order is this mutex first, then
  // Publications'.
  std::mutex mutex;
  std::map<GUID, const TypeLibraryInfo*, GuidLess> libraries;
  std::vector<std::unique_ptr<platform::Module>> modules;
};

Found& FoundLibraries() {
  static auto* found = new Found;
  return *found;
}

// Registration, removal and lookup all build the key here, so they agree on the upper-case form of
// the GUID.
std::u16string LibraryKeyPath(REFGUID libid) {
  return u"TypeLib\\" + platform::text::Utf8ToUtf16Lossy(platform::GuidText(libid, platform::GuidCase::kUpper));
}

// Both numbers are written in hexadecimal, as TypeLib version keys are: major 1, minor 10 gives
// "1.a". The longest result, "ffff.ffff", fits the buffer.
std::u16string VersionText(const TypeLibraryInfo& library) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", library.major, library.minor);
  return platform::text::Utf8ToUtf16Lossy(text);
}

// The module path registered for `libid` under any version, or "".
std::u16string RegisteredModulePath(REFGUID libid) {
  auto library = OpenClassesRoot(LibraryKeyPath(libid), registry::Access::kRead);
  if (!library) return {};
  char16_t version[256];
  for (std::uint32_t index = 0;; ++index) {
    // Set again on each round, because EnumKey takes the buffer's capacity in it and gives back
    // the length of the name.
    std::uint32_t length = std::size(version);
    if (!library->EnumKey(index, version, &length)) return {};
    auto module = registry::Key::Open(*library, std::u16string(version, length) + u"\\0\\win64",
                                      registry::Access::kRead);
    // A version without a win64 entry, or with an empty path, is passed over; the search ends when
    // EnumKey has no further subkey to give.
    if (!module) continue;
    auto path = module->GetString(std::u16string_view{});
    if (path && !path->empty()) return *path;
  }
}

// Creates the key if needed and sets its unnamed value, which the registry addresses with an empty
// name.
HRESULT WriteDefaultValue(std::u16string_view path, std::u16string_view value) {
  auto key = CreateClassesRootKey(path);
  if (!key) return HRESULT_FROM_WIN32(key.error());
  return HresultFromStatus(key->SetString(std::u16string_view{}, value));
}

}  // namespace

LibraryPublication::LibraryPublication(const TypeLibraryInfo& library) : library_(library) {
  Publications& published = Published();
  std::lock_guard lock(published.mutex);
  // Stores only the address, so the table must outlive this object; the destructor finds the entry
  // by that same address.
  published.libraries.push_back(&library_);
}

LibraryPublication::~LibraryPublication() {
  Publications& published = Published();
  std::lock_guard lock(published.mutex);
  std::erase(published.libraries, &library_);
}

HRESULT RegisterTypeLibrary(const TypeLibraryInfo& library, std::u16string_view module_path) {
  const std::u16string version = LibraryKeyPath(library.libid) + u"\\" + VersionText(library);
  const std::u16string folder = std::filesystem::path(module_path).parent_path().u16string();
  // Each write runs only if the ones before it succeeded. Keys already written stay in place after
  // a failure; UnregisterTypeLibrary removes them with the version's tree.
  HRESULT hr = WriteDefaultValue(version, library.help);
  if (SUCCEEDED(hr)) hr = WriteDefaultValue(version + u"\\0\\win64", module_path);
  if (SUCCEEDED(hr)) hr = WriteDefaultValue(version + u"\\FLAGS", u"0");
  if (SUCCEEDED(hr)) hr = WriteDefaultValue(version + u"\\HELPDIR", folder);
  return hr;
}

HRESULT UnregisterTypeLibrary(const TypeLibraryInfo& library) {
  auto root = OpenClassesRoot(u"", registry::Access::kAll);
  if (!root) return root.error() == platform::kErrorFileNotFound ? S_OK : HRESULT_FROM_WIN32(root.error());
  const std::u16string key = LibraryKeyPath(library.libid);
  // Deletes only this version's subtree. A missing key counts as done, so unregistering twice
  // succeeds.
  platform::Status status = root->DeleteTree(key + u"\\" + VersionText(library));
  if (!status && status.error() != platform::kErrorFileNotFound) return HresultFromStatus(status);
  auto rest = registry::Key::Open(*root, key, registry::Access::kRead);
  if (!rest) return S_OK;
  auto info = rest->QueryInfo();
  // Other versions of the library live under the same LIBID key, so it goes only once no subkey is
  // left.
  if (info && info->subkey_count == 0) {
    status = root->DeleteKey(key);
    if (!status && status.error() != platform::kErrorFileNotFound) return HresultFromStatus(status);
  }
  return S_OK;
}

HRESULT LoadRegisteredInterface(REFGUID libid, REFIID iid, const InterfaceInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  const TypeLibraryInfo* library = nullptr;
  {
    Found& found = FoundLibraries();
    std::lock_guard lock(found.mutex);
    // The lock is held from this lookup to the insertion, so two threads asking for the same
    // library can't both load its module.
    auto known = found.libraries.find(libid);
    if (known != found.libraries.end()) {
      library = known->second;
    } else {
      const std::u16string path = RegisteredModulePath(libid);
      // Failures aren't remembered: a library registered later is found by the next call in the
      // same process.
      if (path.empty()) return TYPE_E_LIBNOTREGISTERED;
      auto module = platform::Module::Load(path);
      if (!module) return TYPE_E_LIBNOTREGISTERED;
      // Loading ran the module's static constructors, so its LibraryPublication has already added
      // the table if the module has one for this LIBID.
      library = FindPublished(libid);
      if (library == nullptr) return TYPE_E_LIBNOTREGISTERED;
      // Keeping the module is what keeps `library` valid, since the table lies inside that
      // module's image.
      found.modules.push_back(std::move(*module));
      found.libraries.emplace(libid, library);
    }
  }
  // Runs without the lock, as entries in Found are never removed. It compares only the library's
  // own list and doesn't follow `base`.
  for (const InterfaceInfo* candidate : library->interfaces) {
    if (candidate->iid == iid) {
      *info = candidate;
      return S_OK;
    }
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace torven::com
