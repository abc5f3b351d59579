// Type libraries: what late binding knows of a dual interface.
//
// A server carries its library as a table of its own (compiled from the
// interfaces' descriptions, see interface_description.h): per interface its
// members in vtable order, each with name, DISPID, kind, parameter types and
// directions, and a thunk that calls the member through the vtable.
//
// Registration writes HKCR\TypeLib\{LIBID}\<major.minor> with the module's
// path under "0\win64". An object's IDispatch finds its library by LIBID
// through those entries the first time the process needs it: it loads the
// module named there and takes the table that module published when it was
// loaded (LibraryPublication). Until the library is registered, late-bound
// calls fail with TYPE_E_LIBNOTREGISTERED; vtable calls never need it. A
// library once found stays found for the life of the process.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

enum class MemberKind : std::uint8_t { kMethod, kPropertyGet, kPropertyPut };

// One parameter as late binding sees it: its VARIANT type (VT_VARIANT for a
// VARIANT; VT_DISPATCH or VT_UNKNOWN with `iid` for an interface) and
// whether the member fills it.
struct ParamInfo {
  VARTYPE vt = VT_EMPTY;
  bool out = false;
  const IID* iid = nullptr;
};

// Calls the member on `object` (an interface pointer of the member's
// interface). args[i] is parameter i in declaration order: for an [in]
// parameter a VARIANT of exactly its type (for VT_VARIANT the value
// itself), for an [out] one an empty VARIANT the thunk fills with what the
// member wrote, also on failure.
using MemberThunk = HRESULT (*)(IDispatch* object, VARIANT* const* args);

struct MemberInfo {
  std::u16string_view name;
  DISPID id = DISPID_UNKNOWN;
  MemberKind kind = MemberKind::kMethod;
  bool retval = false;  // the last [out] parameter is the call's result
  std::span<const ParamInfo> params;
  MemberThunk thunk = nullptr;
};

struct InterfaceInfo {
  IID iid;
  std::u16string_view name;
  const InterfaceInfo* base = nullptr;  // null: IDispatch
  std::span<const MemberInfo> members;
};

struct TypeLibraryInfo {
  GUID libid;
  std::u16string_view name;
  std::u16string_view help;  // the library key's default value
  WORD major = 1;
  WORD minor = 0;
  std::span<const InterfaceInfo* const> interfaces;
};

// Publishes `library` for this process while it lives: a server module
// keeps one as a static object, so loading the module publishes its table.
class TORVEN_PLATFORM_API LibraryPublication {
 public:
  explicit LibraryPublication(const TypeLibraryInfo& library);
  ~LibraryPublication();
  LibraryPublication(const LibraryPublication&) = delete;
  LibraryPublication& operator=(const LibraryPublication&) = delete;

 private:
  const TypeLibraryInfo& library_;
};

// Writes HKCR\TypeLib\{LIBID}\<major.minor> (default value = help text,
// "0\win64" = `module_path`, "FLAGS" = "0", "HELPDIR" = the module's
// folder). HRESULT_FROM_WIN32 of the first failing write.
TORVEN_PLATFORM_API HRESULT RegisterTypeLibrary(const TypeLibraryInfo& library, std::u16string_view module_path);
// Removes that version's key, and the LIBID's key when no version is left.
TORVEN_PLATFORM_API HRESULT UnregisterTypeLibrary(const TypeLibraryInfo& library);

// Interface `iid` of the registered library `libid`: TYPE_E_LIBNOTREGISTERED
// when it is not registered (or its module cannot be loaded or publishes no
// such library), TYPE_E_ELEMENTNOTFOUND when the library has no such
// interface.
TORVEN_PLATFORM_API HRESULT LoadRegisteredInterface(REFGUID libid, REFIID iid, const InterfaceInfo** info);

// IDispatch members served from a registered library, for `object` (an
// interface pointer of interface `iid` of library `libid`).
TORVEN_PLATFORM_API HRESULT DispatchGetIDsOfNames(REFGUID libid, REFIID iid, REFIID reserved, LPOLESTR* names,
                                                  UINT count, DISPID* ids);
TORVEN_PLATFORM_API HRESULT DispatchInvoke(REFGUID libid, REFIID iid, IDispatch* object, DISPID member,
                                           REFIID reserved, WORD flags, DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* arg_error);

}  // namespace torven::com
