// Creating objects by CLSID: CoCreateInstance loads the module that
// HKCR\CLSID\{clsid}\InprocServer32 names (through the module loader, so a
// bare name means the machine's modules folder) and asks its
// DllGetClassObject for the class factory. Loaded servers stay loaded until
// CoFreeUnusedLibraries finds their DllCanUnloadNow answering S_OK.
//
// HKCR lives in the machine hive, which only installers can write, so the
// modules named there are as trusted as the modules folder.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/export.h"

namespace torven::com {

// Class contexts: in-process servers, and local servers (local_server.h),
// which CoCreateInstance reaches when no in-process server is registered.
enum : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_ALL = 0x17,
};

// The server's exports, as their names and types.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// The class object (normally its IClassFactory) of `clsid` as `iid`.
// REGDB_E_CLASSNOTREG when the class or its InprocServer32 is not
// registered (or `context` allows no in-process server), CO_E_DLLNOTFOUND
// when its module cannot be loaded, CO_E_ERRORINDLL when the module has no
// DllGetClassObject; otherwise the server's answer.
TORVEN_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid,
                                             void** object);

// A new object of `clsid` as `iid`, aggregated in `outer` when given (then
// `iid` must be IUnknown). Errors as CoGetClassObject, then the factory's.
// With CLSCTX_LOCAL_SERVER and no in-process server, the class's local
// server makes it: REGDB_E_CLASSNOTREG without LocalServer32,
// CO_E_SERVER_EXEC_FAILURE when no server could be reached or started,
// E_NOINTERFACE for an interface no marshaller carries, E_ACCESSDENIED for
// a caller the server refuses, CLASS_E_NOAGGREGATION with `outer`.
TORVEN_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                             void** object);

// A new object of the class registered under `prog_id` (version-independent
// or versioned), as `iid`: CLSIDFromProgID's error, then CoCreateInstance's.
TORVEN_PLATFORM_API HRESULT CreateInstanceByProgId(const char16_t* prog_id, DWORD context, REFIID iid,
                                                   void** object);

// Unloads every server loaded by creation whose DllCanUnloadNow answers S_OK.
TORVEN_PLATFORM_API void CoFreeUnusedLibraries();

}  // namespace torven::com
