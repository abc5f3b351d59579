// Late-bound calls served from a library table: names to DISPIDs, and
// Invoke's checks, conversions and write-backs around a member's thunk.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/type_library.h"
#include "platform/text.h"

namespace torven::com {
namespace {

// The member `id` of `info` or its bases that a call of kind `flags` means.
const MemberInfo* FindMember(const InterfaceInfo* info, DISPID id, WORD flags) {
  auto find = [&](MemberKind kind) -> const MemberInfo* {
    for (const InterfaceInfo* at = info; at != nullptr; at = at->base) {
      for (const MemberInfo& member : at->members) {
        if (member.id == id && member.kind == kind) return &member;
      }
    }
    return nullptr;
  };
  // Either put flag selects the put member and outweighs the other flags. Otherwise a method is
  // tried first through all bases, then a property get: flags 3 (method and get) on a property
  // finds no method and falls to its getter, as does a plain method call.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) return find(MemberKind::kPropertyPut);
  const MemberInfo* member = (flags & DISPATCH_METHOD) != 0 ? find(MemberKind::kMethod) : nullptr;
  if (member == nullptr && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0) {
    member = find(MemberKind::kPropertyGet);
  }
  return member;
}

// Bytes a by-reference target of type `vt` holds.
std::size_t TargetSize(VARTYPE vt) {
  // WriteBack reads and writes this many bytes through the caller's pointer, so a size too large
  // would run past the variable: a VT_BOOL takes two bytes though the VARIANT's value field has
  // eight.
  switch (vt) {
    case VT_UI1: return 1;
    case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: return 4;
    case VT_I8: return 8;
    default: return sizeof(void*);
  }
}

// The [in] argument `arg` as parameter `param` in *slot.
HRESULT ConvertIn(const VARIANT& arg, const ParamInfo& param, VARIANT* slot) {
  if (param.vt == VT_VARIANT) return VariantCopyInd(slot, &arg);
  if (param.vt != VT_DISPATCH && param.vt != VT_UNKNOWN) return VariantChangeType(slot, &arg, 0, param.vt);
  // An object argument must reach the thunk as the interface the parameter declares, so it is
  // queried for param.iid. The reference gained goes to the slot, which the frame clears later; a
  // null object stays null and passes.
  Variant object;
  HRESULT hr = VariantChangeType(object.get(), &arg, 0, param.vt);
  if (FAILED(hr)) return hr;
  void* typed = nullptr;
  if (object->punkVal != nullptr && FAILED(object->punkVal->QueryInterface(*param.iid, &typed))) {
    return DISP_E_TYPEMISMATCH;
  }
  slot->vt = param.vt;
  slot->byref = typed;
  return S_OK;
}

// Whether `arg` can receive [out] parameter `param`: a non-null reference
// to its type or to a VARIANT.
bool CanReceive(const VARIANT& arg, const ParamInfo& param) {
  if ((arg.vt & VT_BYREF) == 0 || arg.byref == nullptr) return false;
  const VARTYPE base = arg.vt & ~VT_BYREF;
  // No conversion happens on the way out: a reference to VT_I4 fits a VT_I4 parameter but not a
  // VT_UI4 one.
  return base == VT_VARIANT || (base == param.vt && param.vt != VT_VARIANT);
}

// Moves *slot into the by-reference target `arg`, freeing what it held.
void WriteBack(const VARIANT& arg, VARIANT* slot) {
  const VARTYPE base = arg.vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    VariantClear(arg.pvarVal);
    *arg.pvarVal = *slot;
  } else {
    // The old value is wrapped in a VARIANT so that VariantClear can free it by type, such as a
    // BSTR or an interface reference.
    VARIANT old;
    VariantInit(&old);
    old.vt = base;
    std::memcpy(&old.llVal, arg.byref, TargetSize(base));
    VariantClear(&old);
    std::memcpy(arg.byref, &slot->llVal, TargetSize(base));
  }
  // The target now owns the value; without this the frame would free it as well.
  VariantInit(slot);
}

// The frame of one call: a slot per parameter, cleared when it goes.
class CallFrame {
 public:
  explicit CallFrame(std::size_t count) : slots_(count), pointers_(count) {
    for (std::size_t i = 0; i < count; ++i) {
      VariantInit(&slots_[i]);
      pointers_[i] = &slots_[i];
    }
  }
  // Clears what a call leaves behind, also when a conversion fails halfway; slots already moved
  // out are empty, so clearing them does nothing.
  ~CallFrame() {
    for (VARIANT& slot : slots_) VariantClear(&slot);
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  VARIANT* slot(std::size_t i) { return &slots_[i]; }
  VARIANT* const* pointers() const { return pointers_.data(); }

 private:
  std::vector<VARIANT> slots_;
  std::vector<VARIANT*> pointers_;
};

HRESULT CheckNamedArguments(const MemberInfo& member, const DISPPARAMS& params) {
  if (params.cNamedArgs == 0) return S_OK;
  // The one name allowed is that of the value being put. It sits at rgvarg[0], which the reversed
  // order already maps to the last parameter, so nothing needs reordering.
  const bool put_value = member.kind == MemberKind::kPropertyPut && params.cNamedArgs == 1 &&
                         params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
  return put_value ? S_OK : DISP_E_NONAMEDARGS;
}

}  // namespace

HRESULT DispatchGetIDsOfNames(REFGUID libid, REFIID iid, REFIID reserved, LPOLESTR* names, UINT count,
                              DISPID* ids) {
  const InterfaceInfo* info = nullptr;
  const HRESULT loaded = LoadRegisteredInterface(libid, iid, &info);
  if (FAILED(loaded)) return loaded;
  if (reserved != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  // Set before the search, so ids past the first stay DISPID_UNKNOWN. With count 2 the first name
  // is still looked up, but the result is DISP_E_UNKNOWNNAME.
  std::fill(ids, ids + count, DISPID_UNKNOWN);
  if (names[0] == nullptr) return DISP_E_UNKNOWNNAME;
  for (const InterfaceInfo* at = info; at != nullptr && ids[0] == DISPID_UNKNOWN; at = at->base) {
    for (const MemberInfo& member : at->members) {
      if (platform::text::EqualsIgnoringAsciiCase(member.name, std::u16string_view(names[0]))) {
        ids[0] = member.id;
        break;
      }
    }
  }
  // Parameter names are not part of our tables.
  return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchInvoke(REFGUID libid, REFIID iid, IDispatch* object, DISPID id, REFIID reserved, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* /*exception*/, UINT* arg_error) {
  const InterfaceInfo* info = nullptr;
  const HRESULT loaded = LoadRegisteredInterface(libid, iid, &info);
  if (FAILED(loaded)) return loaded;
  if (reserved != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (params == nullptr || (params->cArgs != 0 && params->rgvarg == nullptr) ||
      (params->cNamedArgs != 0 && params->rgdispidNamedArgs == nullptr) || params->cNamedArgs > params->cArgs) {
    return E_INVALIDARG;
  }
  const MemberInfo* member = FindMember(info, id, flags);
  if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = CheckNamedArguments(*member, *params);
  if (FAILED(hr)) return hr;
  // The return value is the last parameter and comes back through `result`, not as an argument:
  // three parameters with a retval take two arguments, and slot 2 is the return value.
  const std::size_t arguments = member->params.size() - (member->retval ? 1 : 0);
  if (params->cArgs != arguments) return DISP_E_BADPARAMCOUNT;

  CallFrame frame(member->params.size());
  for (std::size_t i = 0; i < arguments; ++i) {
    const UINT position = params->cArgs - 1 - static_cast<UINT>(i);  // arguments come last first
    const VARIANT& arg = params->rgvarg[position];
    const ParamInfo& param = member->params[i];
    hr = param.out ? (CanReceive(arg, param) ? S_OK : DISP_E_TYPEMISMATCH) : ConvertIn(arg, param, frame.slot(i));
    if (FAILED(hr)) {
      if (arg_error != nullptr) *arg_error = position;
      return hr == E_OUTOFMEMORY || hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
  }
  hr = member->thunk(object, frame.pointers());
  // Leaving before the write-backs keeps the caller's by-reference targets and *result as they
  // were when the member fails.
  if (FAILED(hr)) return hr;
  for (std::size_t i = 0; i < arguments; ++i) {
    if (member->params[i].out) WriteBack(params->rgvarg[params->cArgs - 1 - i], frame.slot(i));
  }
  // The value moves to the caller. *result is overwritten without being cleared, so it must hold
  // nothing that needs freeing; with a null `result` the frame frees the value.
  if (member->retval && result != nullptr) {
    *result = *frame.slot(arguments);
    VariantInit(frame.slot(arguments));
  }
  return S_OK;
}

}  // namespace torven::com
