// One-dimensional SAFEARRAYs: counted arrays of bytes, integers, BSTRs,
// VARIANTs or interface pointers, as VARIANTs carry them (VT_ARRAY | type).
//
// The array owns its elements: destroying it frees BSTRs, clears VARIANTs
// and releases interfaces. Byte data (records, templates) is zeroed before
// its storage is freed.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

// A new zeroed array of `count` elements of type `vt` (VT_UI1, VT_I1, VT_I2,
// VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_BOOL,
// VT_ERROR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH), first index
// `lower`; null for another type, for data beyond 4 GiB - 1 bytes (COM's
// sizes are 32-bit) or when memory runs out. The caller frees it
// with SafeArrayDestroy.
TORVEN_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG count);
// Frees the array and its elements; DISP_E_ARRAYISLOCKED
// while its data is accessed. Null is allowed.
TORVEN_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy in *copy (E_OUTOFMEMORY, E_INVALIDARG for a null array).
TORVEN_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
TORVEN_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
TORVEN_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
TORVEN_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
// Bounds of dimension `dimension` (only 1): DISP_E_BADINDEX for another.
TORVEN_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
TORVEN_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// Locks the array and gives its data; every access needs one unaccess.
TORVEN_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
TORVEN_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Copies element *index out (a new BSTR, a copied VARIANT, an added
// reference) or in (replacing and freeing the old one). DISP_E_BADINDEX
// outside the bounds.
TORVEN_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* element);
TORVEN_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, const void* element);

}  // namespace torven::com
