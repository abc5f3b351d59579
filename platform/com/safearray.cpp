// One-dimensional SAFEARRAYs. The descriptor, the element type and the data
// are one block, freed together.
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/secure_bytes.h"

namespace torven::com {
namespace {

// Element size of each supported type; 0 for the rest.
ULONG ElementSize(VARTYPE vt) {
  // A size of 0 is what makes SafeArrayCreateVector refuse a type, so a type added here becomes
  // creatable at once. If its elements own something, OwnsResources, ClearElement and CopyElement
  // must learn it too.
  switch (vt) {
    case VT_UI1: case VT_I1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// `descriptor` must stay the first member: callers hold a SAFEARRAY*, and casting it back to
// Block* relies on both having the same address. The element data follows directly after the
// block.
struct Block {
  SAFEARRAY descriptor;
  VARTYPE vt;
};

// Valid only for arrays made by SafeArrayCreateVector; for any other SAFEARRAY this would read
// past the descriptor.
VARTYPE TypeOf(const SAFEARRAY* array) { return reinterpret_cast<const Block*>(array)->vt; }

// `offset` counts elements from 0, whatever the lower bound: offset 3 in a VT_I4 array lies 12
// bytes in. It is not checked here, so callers pass one from OffsetOf or from a loop over
// cElements.
std::uint8_t* ElementAt(SAFEARRAY* array, ULONG offset) {
  return static_cast<std::uint8_t*>(array->pvData) + std::size_t{offset} * array->cbElements;
}

// True for the element types whose elements own something to free.
bool OwnsResources(VARTYPE vt) {
  return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT;
}

// Frees what element `offset` owns and zeroes it.
void ClearElement(SAFEARRAY* array, ULONG offset) {
  void* element = ElementAt(array, offset);
  switch (TypeOf(array)) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); break;
    case VT_UNKNOWN: case VT_DISPATCH:
      if (auto* object = *static_cast<IUnknown**>(element)) object->Release();
      break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
    default: break;
  }
  // Zero is the empty state for every supported type (null pointer, VT_EMPTY), so clearing the
  // slot again frees nothing twice.
  std::memset(element, 0, array->cbElements);
}

// Copies `from` into the empty element slot `to` of the same type.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
  // Both pointers address element slots, so for a string `from` is a BSTR*, not the BSTR itself.
  // `to` is overwritten without being freed; anything it owned would leak.
  switch (vt) {
    case VT_BSTR: {
      const BSTR text = *static_cast<const BSTR*>(from);
      // The length is taken from the BSTR, so embedded nulls are copied too. A null string stays
      // null, which keeps it apart from a failed allocation.
      BSTR copy = text == nullptr ? nullptr : SysAllocStringLen(text, SysStringLen(text));
      if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
      IUnknown* object = *static_cast<IUnknown* const*>(from);
      // The copy shares the object and holds its own reference, which ClearElement later releases.
      if (object != nullptr) object->AddRef();
      *static_cast<IUnknown**>(to) = object;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, so the slot must already be a valid empty
      // VARIANT rather than whatever bytes the caller's buffer held.
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

// The element offset of `index`, or false outside the bounds.
bool OffsetOf(const SAFEARRAY* array, const LONG* index, ULONG* offset) {
  if (index == nullptr) return false;
  // Worked out in 64 bits, because the distance between two LONGs can exceed a LONG. With lower
  // bound -2 and 5 elements, index -2 gives offset 0 and index 2 gives 4, while index 3 gives 5
  // and is refused.
  const std::int64_t relative = std::int64_t{*index} - array->rgsabound[0].lLbound;
  if (relative < 0 || relative >= std::int64_t{array->rgsabound[0].cElements}) return false;
  *offset = static_cast<ULONG>(relative);
  return true;
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG count) {
  const ULONG size = ElementSize(vt);
  if (size == 0) return nullptr;
  // COM sizes are 32-bit: the data of one array fits in a ULONG.
  if (count > std::numeric_limits<ULONG>::max() / size) return nullptr;
  const std::size_t data_bytes = std::size_t{count} * size;
  // calloc leaves every element in its empty state and the lock count at 0. A count of 0 is valid
  // and still yields a descriptor.
  auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + data_bytes));
  if (block == nullptr) return nullptr;
  block->vt = vt;
  SAFEARRAY& array = block->descriptor;
  array.cDims = 1;
  array.cbElements = size;
  array.pvData = block + 1;
  array.rgsabound[0] = {count, lower};
  return &array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // Each SafeArrayAccessData must be paired with SafeArrayUnaccessData first, since callers may
  // still hold the data pointer.
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  // Elements of other types own nothing: the wipe below is all they need.
  if (OwnsResources(TypeOf(array))) {
    // Must come before the wipe, which would erase the pointers needed to free strings and release
    // objects.
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) ClearElement(array, i);
  }
  platform::SecureWipe(array->pvData, std::size_t{array->rgsabound[0].cElements} * array->cbElements);
  std::free(reinterpret_cast<Block*>(array));
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (array == nullptr || copy == nullptr) return E_INVALIDARG;
  *copy = nullptr;
  // The new array takes the type and bounds but not the locks: it starts unlocked even when the
  // source is being accessed.
  SAFEARRAY* fresh = SafeArrayCreateVector(TypeOf(array), array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
  if (fresh == nullptr) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    const HRESULT hr = CopyElement(TypeOf(array), ElementAt(array, i), ElementAt(fresh, i), array->cbElements);
    if (FAILED(hr)) {
      // Slots not yet reached are still zero, so destroying a half-filled copy frees only what was
      // copied.
      SafeArrayDestroy(fresh);
      return hr;
    }
  }
  *copy = fresh;
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  *vt = TypeOf(array);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  // Dimensions are numbered from 1, and these arrays have just one.
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 3 elements gives 3, and an empty array with
  // lower bound 0 gives -1. The sum is made in 64 bits so that a result beyond LONG is reported
  // instead of wrapping.
  const std::int64_t upper = std::int64_t{array->rgsabound[0].lLbound} + array->rgsabound[0].cElements - 1;
  if (upper > std::numeric_limits<LONG>::max()) return DISP_E_OVERFLOW;
  *bound = static_cast<LONG>(upper);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // Refusing an unmatched call keeps the unsigned count from wrapping, which would leave the array
  // locked for good.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* element) {
  ULONG offset = 0;
  if (array == nullptr || element == nullptr) return E_INVALIDARG;
  if (!OffsetOf(array, index, &offset)) return DISP_E_BADINDEX;
  // The caller owns the result and must free the string, release the object or clear the VARIANT.
  // The buffer's previous content is overwritten, not freed.
  return CopyElement(TypeOf(array), ElementAt(array, offset), element, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, const void* element) {
  ULONG offset = 0;
  if (array == nullptr) return E_INVALIDARG;
  if (!OffsetOf(array, index, &offset)) return DISP_E_BADINDEX;
  // Copy first, so a failed copy leaves the old element in place.
  alignas(VARIANT) std::uint8_t copy[sizeof(VARIANT)] = {};
  const HRESULT hr = CopyElement(TypeOf(array), element, copy, array->cbElements);
  if (FAILED(hr)) return hr;
  ClearElement(array, offset);
  // The bytes move ownership from `copy` to the array, so `copy` must not be cleared afterwards.
  // Copying before clearing also lets `element` point at the very slot being replaced.
  std::memcpy(ElementAt(array, offset), copy, array->cbElements);
  return S_OK;
}

}  // namespace torven::com
