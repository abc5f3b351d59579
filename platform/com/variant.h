// VARIANT: the tagged value of late-bound calls, and one-dimensional
// SAFEARRAYs of it.
//
// A VARIANT owns what its tag says it holds (a BSTR, an added interface
// reference, an array) unless VT_BYREF is set, in which case it only points
// at a value owned elsewhere.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_HRESULT = 25,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    SHORT iVal;
    USHORT uiVal;
    CHAR cVal;
    BYTE bVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    DATE date;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // VT_BYREF forms.
    LONGLONG* pllVal;
    ULONGLONG* pullVal;
    LONG* plVal;
    ULONG* pulVal;
    INT* pintVal;
    UINT* puintVal;
    SHORT* piVal;
    USHORT* puiVal;
    CHAR* pcVal;
    BYTE* pbVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};

using VARIANTARG = VARIANT;

// Sets the tag to VT_EMPTY (owns nothing yet).
TORVEN_PLATFORM_API void VariantInit(VARIANT* value);
// Frees what `value` owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE for a
// tag it does not know (the value is then left as it was).
TORVEN_PLATFORM_API HRESULT VariantClear(VARIANT* value);
// Clears *target, then makes it a deep copy of *source (a new BSTR, an
// added reference, a copied array; by-reference values are copied as the
// pointer). E_OUTOFMEMORY leaves *target VT_EMPTY.
TORVEN_PLATFORM_API HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// As VariantCopy, but a by-reference source gives the value it points at.
TORVEN_PLATFORM_API HRESULT VariantCopyInd(VARIANT* target, const VARIANT* source);

// Converts *source (a by-reference source is read through) to type `vt` and
// stores it in *target, which may be `source` itself. Numbers convert
// within range (DISP_E_OVERFLOW beyond), bool is -1 / 0, text converts to
// and from numbers and bool ("True"/"False" or a number); anything else
// gives DISP_E_TYPEMISMATCH. On failure *target is left as it was. `flags`
// is accepted for the caller's sake and not used.
TORVEN_PLATFORM_API HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags,
                                              VARTYPE vt);

// Owns one VARIANT and clears it when it goes.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  VARIANT* operator->() { return &value_; }
  const VARIANT* operator->() const { return &value_; }
  // Clears the value held and gives its slot to an out parameter.
  VARIANT* Receive() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

}  // namespace torven::com
