// What a server's DllRegisterServer writes under HKEY_CLASSES_ROOT, and
// what DllUnregisterServer removes: an AppID, classes with their ProgIDs, a
// type library and the record of its interfaces' marshalling. Writing needs
// the right to write the machine hive; each function stops at the first
// failing write and returns its HRESULT (HRESULT_FROM_WIN32 of the
// registry's number).
#pragma once

#include <span>
#include <string_view>

#include "platform/com/creation.h"
#include "platform/com/hresult.h"
#include "platform/com/type_library.h"
#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

// AppID\{app_id} = name, and AppID\<module_key> with value AppID.
struct AppIdRegistration {
  GUID app_id;
  std::u16string_view name;
  std::u16string_view module_key;
};

// <prog_id>.1 and <prog_id> (with CurVer) naming the class, and
// CLSID\{clsid} with ProgID, VersionIndependentProgID, Programmable,
// InprocServer32 (module path, ThreadingModel) or LocalServer32 (program path), TypeLib and, when
// `app_id` is given, the value AppID. Each key's default value is the
// description.
struct ClassRegistration {
  CLSID clsid;
  std::u16string_view prog_id;  // version-independent
  std::u16string_view description;
  const GUID* app_id;  // null: no AppID value
  GUID libid;
  std::u16string_view threading_model = u"Apartment";
  bool local_server = false;  // LocalServer32 (a program) in place of InprocServer32
};

// Interface\{iid} = name, with ProxyStubClsid32 naming the automation
// marshaller and, for an interface a library describes, TypeLib with its
// version. Nothing here crosses apartments, so this is the record only.
struct InterfaceRegistration {
  IID iid;
  std::u16string_view name;
  const TypeLibraryInfo* library;  // null: described by no library
};

TORVEN_PLATFORM_API HRESULT RegisterAppId(const AppIdRegistration& app_id);
TORVEN_PLATFORM_API HRESULT UnregisterAppId(const AppIdRegistration& app_id);
// Names the service that serves the AppID's local server (LocalService);
// an empty name removes the value.
TORVEN_PLATFORM_API HRESULT SetAppIdLocalService(const AppIdRegistration& app_id, std::u16string_view service);
TORVEN_PLATFORM_API HRESULT RegisterClass(const ClassRegistration& registration, std::u16string_view module_path);
TORVEN_PLATFORM_API HRESULT UnregisterClass(const ClassRegistration& registration);
TORVEN_PLATFORM_API HRESULT RegisterInterface(const InterfaceRegistration& registration);
TORVEN_PLATFORM_API HRESULT UnregisterInterface(const InterfaceRegistration& registration);

// One class of a server: its registration and how its factory is made
// (null while the class's behaviour is not there: CLASS_E_CLASSNOTAVAILABLE).
struct ServerClass {
  ClassRegistration registration;
  DllGetClassObjectFunction get_class_object = nullptr;
};

// Everything one server module registers.
struct ServerDescription {
  AppIdRegistration app_id;
  std::span<const ServerClass> classes;
  const TypeLibraryInfo* library;
  std::span<const InterfaceRegistration> interfaces;
};

// DllRegisterServer's work: the AppID, every class, the type library, then
// the interfaces, stopping at the first failure.
TORVEN_PLATFORM_API HRESULT RegisterServer(const ServerDescription& server, std::u16string_view module_path);
// DllUnregisterServer's work: removes the same entries (missing ones are
// no error).
TORVEN_PLATFORM_API HRESULT UnregisterServer(const ServerDescription& server);
// DllGetClassObject's work: CLASS_E_CLASSNOTAVAILABLE for a CLSID the server
// does not serve (yet).
TORVEN_PLATFORM_API HRESULT GetServerClassObject(const ServerDescription& server, REFCLSID clsid, REFIID iid,
                                                 void** object);

}  // namespace torven::com
