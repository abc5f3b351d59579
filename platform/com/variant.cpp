// VARIANT life cycle and conversions.
//
// A conversion reads the source as one plain kind (signed or unsigned
// integer, real, truth value, text) and writes that kind into the target type,
// checking the target's range; interfaces convert by QueryInterface.
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/text.h"

namespace torven::com {
namespace {

// Types whose value lies wholly in the VARIANT and owns nothing, so clearing needs no release and
// copying the bits is enough.
bool IsPlainScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8:
    case VT_DATE: case VT_BOOL: case VT_ERROR: case VT_HRESULT:
      return true;
    default:
      return false;
  }
}

// Decides which type codes VariantClear and VariantCopy accept. VT_ARRAY needs an element type
// beside it, VT_VARIANT is valid only by reference, and VT_EMPTY and VT_NULL only by value.
bool IsKnownType(VARTYPE vt) {
  if ((vt & VT_ARRAY) != 0) return (vt & ~(VT_ARRAY | VT_BYREF)) != 0;
  const VARTYPE base = vt & ~VT_BYREF;
  if ((vt & VT_BYREF) != 0 && (base == VT_EMPTY || base == VT_NULL)) return false;
  return IsPlainScalar(base) || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN ||
         (base == VT_VARIANT && (vt & VT_BYREF) != 0);
}

// A value read out of a VARIANT, kept in the widest form of its kind.
struct Plain {
  // Tells which one of the fields below holds the value; the others stay at their defaults.
  enum class Kind { kEmpty, kSigned, kUnsigned, kReal, kBool, kText };
  Kind kind = Kind::kEmpty;
  std::int64_t whole = 0;
  std::uint64_t unsigned_whole = 0;
  double real = 0;
  bool truth = false;
  std::u16string text;
};

Plain Signed(std::int64_t value) { return {Plain::Kind::kSigned, value, 0, 0, false, {}}; }
Plain Unsigned(std::uint64_t value) { return {Plain::Kind::kUnsigned, 0, value, 0, false, {}}; }
Plain Real(double value) { return {Plain::Kind::kReal, 0, 0, value, false, {}}; }
Plain Truth(bool value) { return {Plain::Kind::kBool, 0, 0, 0, value, {}}; }
Plain TextOf(BSTR value) { return {Plain::Kind::kText, 0, 0, 0, false, std::u16string(BstrView(value))}; }

// The source's plain value (by-reference read through) in *plain; false for
// types that have none (null, interfaces, arrays).
bool ReadPlain(const VARIANT& source, Plain* plain) {
  const bool byref = (source.vt & VT_BYREF) != 0;
  // A reference to a VARIANT is followed until a concrete type is reached, so the switch below
  // never meets VT_VARIANT behind a reference.
  if (byref && (source.vt & ~VT_BYREF) == VT_VARIANT) {
    return source.pvarVal != nullptr && ReadPlain(*source.pvarVal, plain);
  }
  if (byref && source.byref == nullptr) return false;
  switch (source.vt & ~VT_BYREF) {
    case VT_EMPTY: *plain = Plain{}; return true;
    case VT_I1: *plain = Signed(byref ? *source.pcVal : source.cVal); return true;
    // Widening keeps the sign of the declared type: the bits 0xFFFF read as VT_I2 give -1, but as
    // VT_UI2 they give 65535.
    case VT_I2: *plain = Signed(byref ? *source.piVal : source.iVal); return true;
    case VT_I4: *plain = Signed(byref ? *source.plVal : source.lVal); return true;
    case VT_INT: *plain = Signed(byref ? *source.pintVal : source.intVal); return true;
    case VT_I8: *plain = Signed(byref ? *source.pllVal : source.llVal); return true;
    case VT_UI1: *plain = Unsigned(byref ? *source.pbVal : source.bVal); return true;
    case VT_UI2: *plain = Unsigned(byref ? *source.puiVal : source.uiVal); return true;
    case VT_UI4: *plain = Unsigned(byref ? *source.pulVal : source.ulVal); return true;
    case VT_UINT: *plain = Unsigned(byref ? *source.puintVal : source.uintVal); return true;
    case VT_UI8: *plain = Unsigned(byref ? *source.pullVal : source.ullVal); return true;
    case VT_R4: *plain = Real(byref ? *source.pfltVal : source.fltVal); return true;
    case VT_R8: case VT_DATE: *plain = Real(byref ? *source.pdblVal : source.dblVal); return true;
    // Any nonzero value counts as true, so a 1 stored by a caller works like VARIANT_TRUE.
    case VT_BOOL: *plain = Truth((byref ? *source.pboolVal : source.boolVal) != VARIANT_FALSE); return true;
    case VT_BSTR: *plain = TextOf(byref ? *source.pbstrVal : source.bstrVal); return true;
    default: return false;
  }
}

// Text read as a number or a truth value, as scripting clients write them.
bool ParseText(const std::u16string& text, Plain* plain) {
  // Just these four spellings are truth values; "TRUE" goes on to the number parsers and fails
  // there.
  if (text == u"True" || text == u"true" || text == u"False" || text == u"false") {
    *plain = Truth(text[0] == u'T' || text[0] == u't');
    return true;
  }
  const auto utf8 = platform::text::Utf16ToUtf8(text);
  // The C parsers stop at a null character, so text with one inside would pass as the number
  // before it.
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos) return false;
  const char* begin = utf8->c_str();
  char* end = nullptr;
  errno = 0;
  // Integers are tried first to keep all 64 bits exact. "12" ends here; "1.5" stops at the point
  // and "99999999999999999999" sets errno, so both go on to strtod.
  const long long whole = std::strtoll(begin, &end, 10);
  if (errno == 0 && *end == '\0') {
    *plain = Signed(whole);
    return true;
  }
  errno = 0;
  const double real = std::strtod(begin, &end);
  // Rejects trailing characters, values out of range such as "1e999", and the words for infinity
  // and NaN that strtod accepts.
  if (errno != 0 || *end != '\0' || !std::isfinite(real)) return false;
  *plain = Real(real);
  return true;
}

// The plain value as a number (signed, unsigned or real) in *number: empty
// is 0, true is -1, text is parsed.
bool AsNumber(const Plain& plain, Plain* number) {
  switch (plain.kind) {
    case Plain::Kind::kEmpty: *number = Signed(0); return true;
    // True becomes -1 to match VARIANT_TRUE, so True converted to VT_I4 gives -1, not 1.
    case Plain::Kind::kBool: *number = Signed(plain.truth ? -1 : 0); return true;
    case Plain::Kind::kText: {
      Plain parsed;
      // The recursion is one level deep, because ParseText yields a number or a truth value but
      // never text. The second pass turns "True" into -1.
      return ParseText(plain.text, &parsed) && AsNumber(parsed, number);
    }
    default: *number = plain; return true;
  }
}

// The number as an integer of type T, or DISP_E_OVERFLOW. Reals round half
// to even, as COM's conversions do.
template <class T>
HRESULT ToInteger(const Plain& number, T* out) {
  using Limits = std::numeric_limits<T>;
  if (number.kind == Plain::Kind::kReal) {
    // min() and max() + 1 are powers of two (or exact), so the bounds are exact as doubles.
    const double rounded = std::nearbyint(number.real);
    const double low = static_cast<double>(Limits::min());
    const double high_exclusive = static_cast<double>(Limits::max()) + 1.0;
    // For a 16-bit signed target the range is -32768 up to but excluding 32768: 32767.4 rounds to
    // 32767 and fits, while 32767.5 rounds to 32768 and overflows. Writing the test as a negation
    // also rejects NaN, for which every comparison is false.
    if (!(rounded >= low && rounded < high_exclusive)) return DISP_E_OVERFLOW;
    *out = static_cast<T>(rounded);
    return S_OK;
  }
  if (number.kind == Plain::Kind::kUnsigned) {
    // Compares as unsigned 64-bit, so a large VT_UI8 value can't turn negative and slip under a
    // signed maximum.
    if (number.unsigned_whole > static_cast<std::uint64_t>(Limits::max())) return DISP_E_OVERFLOW;
    *out = static_cast<T>(number.unsigned_whole);
    return S_OK;
  }
  // Negative values are settled first, since the upper check casts to unsigned, where -1 would
  // look huge. That check is unsigned because the maximum of a 64-bit unsigned target doesn't fit
  // a signed integer.
  if (number.whole < 0 && !Limits::is_signed) return DISP_E_OVERFLOW;
  if (Limits::is_signed && (number.whole < static_cast<std::int64_t>(Limits::min()))) return DISP_E_OVERFLOW;
  if (number.whole > 0 && static_cast<std::uint64_t>(number.whole) > static_cast<std::uint64_t>(Limits::max())) {
    return DISP_E_OVERFLOW;
  }
  *out = static_cast<T>(number.whole);
  return S_OK;
}

// Integers beyond 2^53 may lose their low digits: 9007199254740993 becomes 9007199254740992.
double ToReal(const Plain& number) {
  switch (number.kind) {
    case Plain::Kind::kReal: return number.real;
    case Plain::Kind::kUnsigned: return static_cast<double>(number.unsigned_whole);
    default: return static_cast<double>(number.whole);
  }
}

std::u16string ToText(const Plain& plain) {
  switch (plain.kind) {
    case Plain::Kind::kText: return plain.text;
    case Plain::Kind::kBool: return plain.truth ? u"True" : u"False";
    case Plain::Kind::kSigned: return platform::text::Utf8ToUtf16Lossy(std::to_string(plain.whole));
    case Plain::Kind::kUnsigned: return platform::text::Utf8ToUtf16Lossy(std::to_string(plain.unsigned_whole));
    case Plain::Kind::kReal: {
      char buffer[32];
      // Fifteen significant digits hide binary rounding noise: the sum 0.1 + 0.2 prints as "0.3".
      std::snprintf(buffer, sizeof buffer, "%.15g", plain.real);
      return platform::text::Utf8ToUtf16Lossy(buffer);
    }
    default: return u"";
  }
}

// Writes `plain` as type `vt` into `out` (a fresh VARIANT).
HRESULT WritePlain(const Plain& plain, VARTYPE vt, VARIANT* out) {
  // Text and empty targets come before AsNumber, because they accept any plain value, including
  // text that is no number. In all branches vt is set last, so after a failure `out` still reads
  // as VT_EMPTY and owns nothing.
  if (vt == VT_BSTR) {
    out->bstrVal = AllocBstr(ToText(plain));
    if (out->bstrVal == nullptr) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
  }
  if (vt == VT_EMPTY) {
    out->vt = VT_EMPTY;
    return S_OK;
  }
  Plain number;
  // Text that doesn't parse is a type mismatch, while a number too large for the target is an
  // overflow: "abc" and "70000" to VT_I2 fail in these two ways.
  if (!AsNumber(plain, &number)) return DISP_E_TYPEMISMATCH;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = ToInteger(number, &out->cVal); break;
    case VT_I2: hr = ToInteger(number, &out->iVal); break;
    case VT_I4: hr = ToInteger(number, &out->lVal); break;
    case VT_INT: hr = ToInteger(number, &out->intVal); break;
    case VT_I8: hr = ToInteger(number, &out->llVal); break;
    case VT_UI1: hr = ToInteger(number, &out->bVal); break;
    case VT_UI2: hr = ToInteger(number, &out->uiVal); break;
    case VT_UI4: hr = ToInteger(number, &out->ulVal); break;
    case VT_UINT: hr = ToInteger(number, &out->uintVal); break;
    case VT_UI8: hr = ToInteger(number, &out->ullVal); break;
    case VT_ERROR: hr = ToInteger(number, &out->scode); break;
    case VT_R8: case VT_DATE: out->dblVal = ToReal(number); break;
    case VT_R4: {
      const double real = ToReal(number);
      // Checked before the cast, since converting a double outside float's range is undefined.
      // 1e39 and infinity overflow; NaN passes through.
      if (std::fabs(real) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(real);
      break;
    }
    // Compares the unrounded value, so 0.5 is true although it would convert to the integer 0.
    case VT_BOOL: out->boolVal = ToReal(number) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    // Reached by types that IsKnownType accepts but that can't be made from a plain value, such as
    // VT_NULL.
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  out->vt = vt;
  return S_OK;
}

// An interface target: the source's interface queried for IDispatch or IUnknown.
HRESULT WriteInterface(const VARIANT& source, VARTYPE vt, VARIANT* out) {
  const VARTYPE base = source.vt & ~VT_BYREF;
  if (base != VT_DISPATCH && base != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  // Reading through punkVal and ppunkVal serves VT_DISPATCH too, because IDispatch starts with
  // IUnknown's members.
  IUnknown* from = (source.vt & VT_BYREF) != 0 ? (source.ppunkVal == nullptr ? nullptr : *source.ppunkVal)
                                                : source.punkVal;
  void* to = nullptr;
  // A null interface skips the query and converts to a null of the new type. Otherwise
  // QueryInterface adds the reference that `out` then owns.
  if (from != nullptr && FAILED(from->QueryInterface(vt == VT_DISPATCH ? IDispatch::kIid : IUnknown::kIid, &to))) {
    return DISP_E_TYPEMISMATCH;
  }
  out->vt = vt;
  out->byref = to;
  return S_OK;
}

}  // namespace

// Overwrites without looking at the old contents, so it suits fresh storage; a VARIANT that owns
// something needs VariantClear, or its value leaks.
void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->ullVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (!IsKnownType(value->vt)) return DISP_E_BADVARTYPE;
  // A by-reference VARIANT doesn't own what it points to, so it is just reset.
  if ((value->vt & VT_BYREF) == 0) {
    if ((value->vt & VT_ARRAY) != 0) {
      const HRESULT hr = SafeArrayDestroy(value->parray);
      // A locked array can't be destroyed; the value is then left as it was, so the caller still
      // holds the array and can retry.
      if (FAILED(hr)) return hr;
    } else if (value->vt == VT_BSTR) {
      SysFreeString(value->bstrVal);
    } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal != nullptr) {
      value->punkVal->Release();
    }
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  // Without this, clearing the target would free the very value about to be copied.
  if (target == source) return S_OK;
  if (!IsKnownType(source->vt)) return DISP_E_BADVARTYPE;
  const HRESULT cleared = VariantClear(target);
  if (FAILED(cleared)) return cleared;
  // Starts as a bitwise copy that shares the source's pointers; the branches below replace an
  // owned one with a copy or add a reference. By-reference values keep sharing the pointer. If a
  // copy fails, the target has been cleared and stays VT_EMPTY.
  VARIANT copy = *source;
  if ((source->vt & VT_BYREF) == 0) {
    if ((source->vt & VT_ARRAY) != 0) {
      if (source->parray != nullptr && FAILED(SafeArrayCopy(source->parray, &copy.parray))) return E_OUTOFMEMORY;
    } else if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
      // Uses the stored length, so null characters inside the BSTR survive.
      copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr) {
      source->punkVal->AddRef();
    }
  }
  *target = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANT* source) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  if ((source->vt & VT_BYREF) == 0) return VariantCopy(target, source);
  if (!IsKnownType(source->vt) || source->byref == nullptr) return E_INVALIDARG;
  const VARTYPE base = source->vt & ~VT_BYREF;
  // Recursion also resolves a VARIANT that is itself a reference, so the target ends up with a
  // value of its own.
  if (base == VT_VARIANT) return VariantCopyInd(target, source->pvarVal);
  // Borrows the referenced pointer without taking ownership, so it must not be cleared;
  // VariantCopy at the end makes the target's own copy.
  VARIANT value;
  VariantInit(&value);
  value.vt = base;
  if ((base & VT_ARRAY) != 0) {
    value.parray = *source->pparray;
  } else if (base == VT_BSTR) {
    value.bstrVal = *source->pbstrVal;
  } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
    value.punkVal = *source->ppunkVal;
  } else {
    // Plain scalars: read through the reference and write the same type.
    Plain plain;
    if (!ReadPlain(*source, &plain)) return DISP_E_BADVARTYPE;
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = WritePlain(plain, base, &converted);
    if (FAILED(hr)) return hr;
    // `converted` holds only a scalar here, so it needs no clearing after the copy.
    return VariantCopy(target, &converted);
  }
  return VariantCopy(target, &value);
}

// Builds the result in `converted` and touches the target only once that succeeded. So target and
// source may be the same VARIANT, and a failed conversion leaves the target unchanged.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT /*flags*/, VARTYPE vt) {
  if (target == nullptr || source == nullptr) return E_INVALIDARG;
  VARIANT converted;
  VariantInit(&converted);
  HRESULT hr = S_OK;
  const VARTYPE base = source->vt & ~VT_BYREF;
  if (base == VT_VARIANT && (source->vt & VT_BYREF) != 0) {
    if (source->pvarVal == nullptr) return E_INVALIDARG;
    return VariantChangeType(target, source->pvarVal, 0, vt);
  }
  // The same type needs no conversion, only a copy with any reference resolved: VT_BYREF | VT_I4
  // to VT_I4 lands here. Arrays and VT_NULL, which have no plain value, can be converted only this
  // way.
  if (base == vt) {
    hr = VariantCopyInd(&converted, source);
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    hr = WriteInterface(*source, vt, &converted);
  } else if ((vt & (VT_ARRAY | VT_BYREF)) != 0 || !IsKnownType(vt)) {
    hr = DISP_E_BADVARTYPE;
  } else {
    Plain plain;
    hr = ReadPlain(*source, &plain) ? WritePlain(plain, vt, &converted) : DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  hr = VariantClear(target);
  if (FAILED(hr)) {
    // The target couldn't be cleared, for example because its array is locked, so the new value is
    // released rather than leaked.
    VariantClear(&converted);
    return hr;
  }
  *target = converted;
  return S_OK;
}

}  // namespace torven::com
