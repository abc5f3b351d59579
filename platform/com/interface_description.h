// Dual interfaces from one description: a list of members from which both
// the interface's declaration (pure virtual members in vtable order) and
// its type-library table (names, DISPIDs, kinds, parameters, thunks) are
// made, so the two cannot drift apart.
//
// A description is a macro taking a macro X and listing, in vtable order,
//   X(KIND, Name, dispid, RETVAL or NORETVAL, parameters...)
// with KIND one of METHOD, PROPGET (declares get_Name) or PROPPUT
// (put_Name). RETVAL marks the last parameter as [out,retval].
//
// Parameter types give their direction: a value (LONG, ULONG, LONGLONG,
// BYTE, VARIANT_BOOL, BSTR, VARIANT) or an interface pointer is [in]; a
// pointer to one of those is [out]. (VARIANT_BOOL is 16-bit, so a SHORT
// would count as one; HRESULT is LONG.)
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_library.h"
#include "platform/com/variant.h"

namespace torven::com {
namespace description {

// How each kind of value sits in a VARIANT.
template <class T>
struct ValueTraits;

template <class T, VARTYPE Type, T VARIANT::*Field>
struct PlainValue {
  static constexpr VARTYPE kVt = Type;
  static constexpr const IID* kIid = nullptr;
  static T Read(const VARIANT& value) { return value.*Field; }
  static void Write(VARIANT* value, T plain) {
    value->vt = Type;
    value->*Field = plain;
  }
};

template <> struct ValueTraits<std::int32_t> : PlainValue<std::int32_t, VT_I4, &VARIANT::lVal> {};
template <> struct ValueTraits<std::uint32_t> : PlainValue<std::uint32_t, VT_UI4, &VARIANT::ulVal> {};
template <> struct ValueTraits<std::int64_t> : PlainValue<std::int64_t, VT_I8, &VARIANT::llVal> {};
template <> struct ValueTraits<std::uint8_t> : PlainValue<std::uint8_t, VT_UI1, &VARIANT::bVal> {};
template <> struct ValueTraits<std::int16_t> : PlainValue<std::int16_t, VT_BOOL, &VARIANT::boolVal> {};
// The VARIANT takes over the string written into it.
template <> struct ValueTraits<BSTR> : PlainValue<BSTR, VT_BSTR, &VARIANT::bstrVal> {};

template <>
struct ValueTraits<VARIANT> {
  static constexpr VARTYPE kVt = VT_VARIANT;
  static constexpr const IID* kIid = nullptr;
  static VARIANT Read(const VARIANT& value) { return value; }
  static void Write(VARIANT* value, VARIANT plain) { *value = plain; }
};

// Interface pointers travel as the pointer QueryInterface gave for kIid.
template <class I>
  requires std::derived_from<I, IUnknown>
struct ValueTraits<I*> {
  static constexpr VARTYPE kVt = std::derived_from<I, IDispatch> ? VT_DISPATCH : VT_UNKNOWN;
  static constexpr const IID* kIid = &I::kIid;
  static I* Read(const VARIANT& value) { return static_cast<I*>(value.byref); }
  static void Write(VARIANT* value, I* plain) {
    value->vt = kVt;
    value->punkVal = plain;
  }
};

template <class T>
concept Value = requires { ValueTraits<T>::kVt; };

// An [in] parameter: read from its converted VARIANT, passed by value.
template <class P>
struct ParamTraits {
  static_assert(Value<P>, "not a type late binding can pass");
  static constexpr ParamInfo kInfo{ValueTraits<P>::kVt, false, ValueTraits<P>::kIid};
  using Storage = P;
  static Storage Load(VARIANT* arg) { return ValueTraits<P>::Read(*arg); }
  static P Pass(Storage& stored) { return stored; }
  static void Store(Storage&, VARIANT*) {}
};

// An [out] parameter: the member writes a local, which then goes into the VARIANT.
template <class T>
  requires Value<T>
struct ParamTraits<T*> {
  static constexpr ParamInfo kInfo{ValueTraits<T>::kVt, true, ValueTraits<T>::kIid};
  using Storage = T;
  static Storage Load(VARIANT*) {
    Storage empty{};
    if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&empty);
    return empty;
  }
  static T* Pass(Storage& stored) { return &stored; }
  static void Store(Storage& stored, VARIANT* arg) { ValueTraits<T>::Write(arg, stored); }
};

template <auto Member>
struct MemberDescription;

template <class I, class... P, HRESULT (I::*Member)(P...)>
struct MemberDescription<Member> {
  static constexpr std::array<ParamInfo, sizeof...(P)> kParams{ParamTraits<P>::kInfo...};

  static HRESULT Call(IDispatch* object, [[maybe_unused]] VARIANT* const* args) {
    return CallWith(static_cast<I*>(object), args, std::index_sequence_for<P...>{});
  }

 private:
  template <std::size_t... N>
  static HRESULT CallWith(I* self, [[maybe_unused]] VARIANT* const* args, std::index_sequence<N...>) {
    std::tuple<typename ParamTraits<P>::Storage...> stored{ParamTraits<P>::Load(args[N])...};
    const HRESULT hr = (self->*Member)(ParamTraits<P>::Pass(std::get<N>(stored))...);
    (ParamTraits<P>::Store(std::get<N>(stored), args[N]), ...);
    return hr;
  }
};

template <auto Member>
constexpr MemberInfo DescribeMember(std::u16string_view name, DISPID id, MemberKind kind, bool retval) {
  using Described = MemberDescription<Member>;
  return MemberInfo{name, id, kind, retval, std::span<const ParamInfo>(Described::kParams), &Described::Call};
}

}  // namespace description

// IDispatch of a dual interface I, served from library `Library` (by
// default the library that declares I).
template <class I, const GUID& Library = I::kLibrary>
class Dual : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;  // our libraries are tables, not ITypeInfo objects
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispatchGetIDsOfNames(Library, I::kIid, reserved, names, count, ids);
  }
  HRESULT Invoke(DISPID member, REFIID reserved, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    return DispatchInvoke(Library, I::kIid, this, member, reserved, flags, params, result, exception, arg_error);
  }
};

}  // namespace torven::com

#define TORVEN_COM_MEMBER_NAME_METHOD(name) name
#define TORVEN_COM_MEMBER_NAME_PROPGET(name) get_##name
#define TORVEN_COM_MEMBER_NAME_PROPPUT(name) put_##name
#define TORVEN_COM_MEMBER_KIND_METHOD ::torven::com::MemberKind::kMethod
#define TORVEN_COM_MEMBER_KIND_PROPGET ::torven::com::MemberKind::kPropertyGet
#define TORVEN_COM_MEMBER_KIND_PROPPUT ::torven::com::MemberKind::kPropertyPut
#define TORVEN_COM_RETVAL_RETVAL true
#define TORVEN_COM_RETVAL_NORETVAL false

#define TORVEN_COM_DECLARE_MEMBER(kind, name, dispid, retval, ...) \
  virtual ::torven::com::HRESULT TORVEN_COM_MEMBER_NAME_##kind(name)(__VA_ARGS__) = 0;

#define TORVEN_COM_DESCRIBE_MEMBER(kind, name, dispid, retval, ...)                                         \
  ::torven::com::description::DescribeMember<&Self::TORVEN_COM_MEMBER_NAME_##kind(name)>(                  \
      u## #name, dispid, TORVEN_COM_MEMBER_KIND_##kind, TORVEN_COM_RETVAL_##retval),

// Declares dual interface `Name` deriving from `Base`, declared in library
// `Library` (a GUID constant), with IID {d1-d2-d3-d4...}.
#define TORVEN_COM_DUAL_INTERFACE(Name, Base, Library, Members, d1, d2, d3, ...) \
  struct Name : Base {                                                            \
    static constexpr ::torven::com::IID kIid{d1, d2, d3, {__VA_ARGS__}};          \
    static constexpr const ::torven::com::GUID& kLibrary = Library;               \
    Members(TORVEN_COM_DECLARE_MEMBER)                                            \
                                                                                  \
   protected:                                                                     \
    ~Name() = default;                                                            \
  }

// Makes `Name##Description::kInfo`, the table of interface `Name` whose base
// is described by `BaseInfo` (a pointer, or nullptr for IDispatch).
#define TORVEN_COM_INTERFACE_INFO(Name, BaseInfo, Members)                                              \
  struct Name##Description {                                                                           \
    using Self = Name;                                                                                 \
    static constexpr ::torven::com::MemberInfo kMembers[] = {Members(TORVEN_COM_DESCRIBE_MEMBER)       \
                                                                 ::torven::com::MemberInfo{}};         \
    static constexpr ::torven::com::InterfaceInfo kInfo{                                               \
        Name::kIid, u## #Name, BaseInfo,                                                               \
        std::span<const ::torven::com::MemberInfo>(kMembers, std::size(kMembers) - 1)};                \
  }
