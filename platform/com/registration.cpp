/*
 * Turns static descriptions of a COM server into keys and values under HKEY_CLASSES_ROOT, takes
 * them out again, and finds class factories in the same tables. The public functions build key
 * paths as text, and those with several writes or deletions pass them as lambdas to a runner that
 * stops at the first failing HRESULT. Beneath them, one helper writes a single value, creating its
 * key, and another deletes a whole tree and accepts that it is already gone. Nothing is rolled
 * back: entries written before a failure stay in the registry.
 */
#include "platform/com/registration.h"

#include <string>

#include "platform/com/classes_root.h"
#include "platform/guid.h"
#include "platform/text.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

// The automation marshaller, which marshals described dual interfaces.
constexpr CLSID kAutomationMarshaller{0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Key names and the values that refer to them both come from here, so the AppID and Interface
// paths built when unregistering match those built when registering.
std::u16string Braced(REFGUID guid) {
  return platform::text::Utf8ToUtf16Lossy(platform::GuidText(guid, platform::GuidCase::kUpper));
}

// Sets value `name` of HKCR\<path> (created when missing) to `text`.
HRESULT WriteValue(std::u16string_view path, std::u16string_view name, std::u16string_view text) {
  auto key = CreateClassesRootKey(path);
  if (!key) return HRESULT_FROM_WIN32(key.error());
  return HresultFromStatus(key->SetString(name, text));
}

// The empty value name stands for the key's default value.
HRESULT WriteDefault(std::u16string_view path, std::u16string_view text) { return WriteValue(path, u"", text); }

// Deletes HKCR\<path> with everything below it; a missing key is no error.
HRESULT RemoveTree(std::u16string_view path) {
  auto root = OpenClassesRoot(u"", registry::Access::kAll);
  // A classes root that does not exist holds nothing to delete, so that counts as success, just as
  // a missing `path` does below.
  if (!root) return root.error() == platform::kErrorFileNotFound ? S_OK : HRESULT_FROM_WIN32(root.error());
  const platform::Status status = root->DeleteTree(path);
  return status || status.error() == platform::kErrorFileNotFound ? S_OK : HresultFromStatus(status);
}

// Runs `steps` in order until one fails.
template <class... Steps>
HRESULT InOrder(Steps&&... steps) {
  // The fold runs left to right and skips every step after a failure, so its HRESULT survives to
  // the end. The test is SUCCEEDED, not equality with S_OK: a step answering S_FALSE lets the next
  // one run. Steps may capture locals by reference because they all run before this returns.
  HRESULT hr = S_OK;
  ((hr = SUCCEEDED(hr) ? steps() : hr), ...);
  return hr;
}

}  // namespace

// Writes two entries that lead to one AppID. With module_key "Sample.dll", AppID\Sample.dll gets a
// value AppID holding the GUID text, which names the other key.
HRESULT RegisterAppId(const AppIdRegistration& app_id) {
  const std::u16string text = Braced(app_id.app_id);
  return InOrder([&] { return WriteDefault(u"AppID\\" + text, app_id.name); },
                 [&] { return WriteValue(u"AppID\\" + std::u16string(app_id.module_key), u"AppID", text); });
}

HRESULT SetAppIdLocalService(const AppIdRegistration& app_id, std::u16string_view service) {
  const std::u16string key = u"AppID\\" + Braced(app_id.app_id);
  if (!service.empty()) return WriteValue(key, u"LocalService", service);
  // Removal opens the key rather than creating it, so clearing the service of an unregistered
  // AppID adds no empty key. A missing key and a missing value both count as done, and the AppID's
  // other values stay.
  auto opened = OpenClassesRoot(key, registry::Access::kAll);
  if (!opened) return opened.error() == platform::kErrorFileNotFound ? S_OK : HRESULT_FROM_WIN32(opened.error());
  const platform::Status status = opened->DeleteValue(std::u16string_view(u"LocalService"));
  return status || status.error() == platform::kErrorFileNotFound ? S_OK : HresultFromStatus(status);
}

HRESULT UnregisterAppId(const AppIdRegistration& app_id) {
  return InOrder([&] { return RemoveTree(u"AppID\\" + Braced(app_id.app_id)); },
                 [&] { return RemoveTree(u"AppID\\" + std::u16string(app_id.module_key)); });
}

HRESULT RegisterClass(const ClassRegistration& registration, std::u16string_view module_path) {
  const std::u16string clsid = Braced(registration.clsid);
  const std::u16string prog_id(registration.prog_id);
  // The version suffix is fixed: prog_id "Sample.Widget" gives "Sample.Widget.1", and CurVer under
  // the first names the second. UnregisterClass builds the same suffix, so the two must change
  // together.
  const std::u16string versioned = prog_id + u".1";
  const std::u16string key = ClassKeyPath(registration.clsid);
  const auto& description = registration.description;
  return InOrder(
      [&] { return WriteDefault(versioned, description); },
      [&] { return WriteDefault(versioned + u"\\CLSID", clsid); },
      [&] { return WriteDefault(prog_id, description); },
      [&] { return WriteDefault(prog_id + u"\\CLSID", clsid); },
      [&] { return WriteDefault(prog_id + u"\\CurVer", versioned); },
      [&] { return WriteDefault(key, description); },
      [&] { return registration.app_id == nullptr ? S_OK : WriteValue(key, u"AppID", Braced(*registration.app_id)); },
      [&] { return WriteDefault(key + u"\\ProgID", versioned); },
      [&] { return WriteDefault(key + u"\\VersionIndependentProgID", prog_id); },
      [&] {
        // This key carries no value; its presence is the whole record, so it is created directly
        // instead of through WriteValue.
        auto programmable = CreateClassesRootKey(key + u"\\Programmable");
        return programmable ? S_OK : HRESULT_FROM_WIN32(programmable.error());
      },
      [&] { return WriteDefault(key + (registration.local_server ? u"\\LocalServer32" : u"\\InprocServer32"), module_path); },
      [&] {
        // ThreadingModel belongs to InprocServer32. Writing it for a local server would create
        // that key beside LocalServer32.
        if (registration.local_server) return S_OK;
        return WriteValue(key + u"\\InprocServer32", u"ThreadingModel", registration.threading_model);
      },
      [&] { return WriteDefault(key + u"\\TypeLib", Braced(registration.libid)); });
}

// Deletes whole trees, so the CLSID key goes with its ProgID, TypeLib and server subkeys whichever
// kind of server was registered. The AppID and the type library are left to their own functions,
// as other classes may share them.
HRESULT UnregisterClass(const ClassRegistration& registration) {
  const std::u16string prog_id(registration.prog_id);
  return InOrder([&] { return RemoveTree(prog_id + u".1"); }, [&] { return RemoveTree(prog_id); },
                 [&] { return RemoveTree(ClassKeyPath(registration.clsid)); });
}

HRESULT RegisterInterface(const InterfaceRegistration& registration) {
  const std::u16string key = u"Interface\\" + Braced(registration.iid);
  const TypeLibraryInfo* library = registration.library;
  return InOrder([&] { return WriteDefault(key, registration.name); },
                 [&] { return WriteDefault(key + u"\\ProxyStubClsid32", Braced(kAutomationMarshaller)); },
                 [&] { return library == nullptr ? S_OK : WriteDefault(key + u"\\TypeLib", Braced(library->libid)); },
                 [&] {
                   // The version is a value on the TypeLib key that the step before wrote; major 2
                   // and minor 1 give "2.1". An interface without a library gets neither.
                   if (library == nullptr) return S_OK;
                   const std::string version = std::to_string(library->major) + "." + std::to_string(library->minor);
                   return WriteValue(key + u"\\TypeLib", u"Version", platform::text::Utf8ToUtf16Lossy(version));
                 });
}

HRESULT UnregisterInterface(const InterfaceRegistration& registration) {
  return RemoveTree(u"Interface\\" + Braced(registration.iid));
}

// `hr` is carried through the whole sequence: after a failure the loops still run to their end but
// call nothing more. `server.library` must not be null, since it is dereferenced here, while an
// interface's own `library` may be.
HRESULT RegisterServer(const ServerDescription& server, std::u16string_view module_path) {
  HRESULT hr = RegisterAppId(server.app_id);
  for (const ServerClass& registered : server.classes) {
    if (SUCCEEDED(hr)) hr = RegisterClass(registered.registration, module_path);
  }
  if (SUCCEEDED(hr)) hr = RegisterTypeLibrary(*server.library, module_path);
  for (const InterfaceRegistration& registered : server.interfaces) {
    if (SUCCEEDED(hr)) hr = RegisterInterface(registered);
  }
  return hr;
}

// Goes in the same order as registration, not in reverse. Since RemoveTree passes over missing
// keys, a call repeated after a failure gets past the trees already deleted.
HRESULT UnregisterServer(const ServerDescription& server) {
  HRESULT hr = UnregisterAppId(server.app_id);
  for (const ServerClass& registered : server.classes) {
    if (SUCCEEDED(hr)) hr = UnregisterClass(registered.registration);
  }
  if (SUCCEEDED(hr)) hr = UnregisterTypeLibrary(*server.library);
  for (const InterfaceRegistration& registered : server.interfaces) {
    if (SUCCEEDED(hr)) hr = UnregisterInterface(registered);
  }
  return hr;
}

HRESULT GetServerClassObject(const ServerDescription& server, REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The first entry with the CLSID decides. An entry whose function is null answers just as an
  // unknown CLSID does, although RegisterServer still writes its keys.
  for (const ServerClass& served : server.classes) {
    if (served.registration.clsid == clsid) {
      return served.get_class_object == nullptr ? CLASS_E_CLASSNOTAVAILABLE
                                                : served.get_class_object(clsid, iid, object);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace torven::com
