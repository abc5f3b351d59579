// VARIANT life cycle and conversions.
//
// A conversion reads the source as one of four plain kinds (signed or
// unsigned integer, real, text) and writes that kind into the target type,
// checking the target's range; interfaces convert by QueryInterface.
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/text.h"

namespace torven::com {
namespace {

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

bool IsKnownType(VARTYPE vt) {
  if ((vt & VT_ARRAY) != 0) return (vt & ~(VT_ARRAY | VT_BYREF)) != 0;
  const VARTYPE base = vt & ~VT_BYREF;
  if ((vt & VT_BYREF) != 0 && (base == VT_EMPTY || base == VT_NULL)) return false;
  return IsPlainScalar(base) || base == VT_BSTR || base == VT_DISPATCH || base == VT_UNKNOWN ||
         (base == VT_VARIANT && (vt & VT_BYREF) != 0);
}

// A value read out of a VARIANT, kept in the widest form of its kind.
struct Empty {};
struct Text {
  std::u16string text;
};
using Plain = std::variant<Empty, std::int64_t, std::uint64_t, double, bool, Text>;

// The source's plain value (by-reference read through); nullopt for types
// that have none (null, interfaces, arrays).
std::optional<Plain> ReadPlain(const VARIANT& source) {
  const bool byref = (source.vt & VT_BYREF) != 0;
  if (byref && (source.vt & ~VT_BYREF) == VT_VARIANT) {
    return source.pvarVal == nullptr ? std::nullopt : ReadPlain(*source.pvarVal);
  }
  if (byref && source.byref == nullptr) return std::nullopt;
  switch (source.vt & ~VT_BYREF) {
    case VT_EMPTY: return Plain{Empty{}};
    case VT_I1: return Plain{std::int64_t{byref ? *source.pcVal : source.cVal}};
    case VT_I2: return Plain{std::int64_t{byref ? *source.piVal : source.iVal}};
    case VT_I4: return Plain{std::int64_t{byref ? *source.plVal : source.lVal}};
    case VT_INT: return Plain{std::int64_t{byref ? *source.pintVal : source.intVal}};
    case VT_I8: return Plain{std::int64_t{byref ? *source.pllVal : source.llVal}};
    case VT_UI1: return Plain{std::uint64_t{byref ? *source.pbVal : source.bVal}};
    case VT_UI2: return Plain{std::uint64_t{byref ? *source.puiVal : source.uiVal}};
    case VT_UI4: return Plain{std::uint64_t{byref ? *source.pulVal : source.ulVal}};
    case VT_UINT: return Plain{std::uint64_t{byref ? *source.puintVal : source.uintVal}};
    case VT_UI8: return Plain{std::uint64_t{byref ? *source.pullVal : source.ullVal}};
    case VT_R4: return Plain{double{byref ? *source.pfltVal : source.fltVal}};
    case VT_R8: case VT_DATE: return Plain{double{byref ? *source.pdblVal : source.dblVal}};
    case VT_BOOL: return Plain{(byref ? *source.pboolVal : source.boolVal) != VARIANT_FALSE};
    case VT_BSTR: return Plain{Text{std::u16string(BstrView(byref ? *source.pbstrVal : source.bstrVal))}};
    default: return std::nullopt;
  }
}

// Text read as a number or a truth value, as scripting clients write them.
std::optional<Plain> ParseText(const std::u16string& text) {
  if (text == u"True" || text == u"true") return Plain{true};
  if (text == u"False" || text == u"false") return Plain{false};
  const auto utf8 = platform::text::Utf16ToUtf8(text);
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos) return std::nullopt;
  const char* begin = utf8->c_str();
  char* end = nullptr;
  errno = 0;
  const long long whole = std::strtoll(begin, &end, 10);
  if (errno == 0 && *end == '\0') return Plain{std::int64_t{whole}};
  errno = 0;
  const double real = std::strtod(begin, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(real)) return std::nullopt;
  return Plain{real};
}

// The plain value as a signed 64-bit integer, a real, or neither.
struct Number {
  bool is_real = false;
  bool is_unsigned = false;
  std::int64_t whole = 0;
  std::uint64_t unsigned_whole = 0;
  double real = 0;
};

std::optional<Number> AsNumber(const Plain& plain) {
  Number number;
  if (std::holds_alternative<Empty>(plain)) return number;
  if (const auto* value = std::get_if<std::int64_t>(&plain)) {
    number.whole = *value;
    return number;
  }
  if (const auto* value = std::get_if<std::uint64_t>(&plain)) {
    number.is_unsigned = true;
    number.unsigned_whole = *value;
    return number;
  }
  if (const auto* value = std::get_if<double>(&plain)) {
    number.is_real = true;
    number.real = *value;
    return number;
  }
  if (const auto* value = std::get_if<bool>(&plain)) {
    number.whole = *value ? -1 : 0;
    return number;
  }
  const auto parsed = ParseText(std::get<Text>(plain).text);
  if (!parsed || std::holds_alternative<Text>(*parsed)) return std::nullopt;
  return AsNumber(*parsed);
}

// The number as an integer in [low, high], or DISP_E_OVERFLOW. Reals round
// half to even, as COM's conversions do.
template <class T>
HRESULT ToInteger(const Number& number, T* out) {
  using Limits = std::numeric_limits<T>;
  if (number.is_real) {
    // min() and max() + 1 are powers of two (or exact), so the bounds are exact as doubles.
    const double rounded = std::nearbyint(number.real);
    const double low = static_cast<double>(Limits::min());
    const double high_exclusive = static_cast<double>(Limits::max()) + 1.0;
    if (!(rounded >= low && rounded < high_exclusive)) return DISP_E_OVERFLOW;
    *out = static_cast<T>(rounded);
    return S_OK;
  }
  if (number.is_unsigned) {
    if (number.unsigned_whole > static_cast<std::uint64_t>(Limits::max())) return DISP_E_OVERFLOW;
    *out = static_cast<T>(number.unsigned_whole);
    return S_OK;
  }
  if (number.whole < 0 && !Limits::is_signed) return DISP_E_OVERFLOW;
  if (Limits::is_signed && (number.whole < static_cast<std::int64_t>(Limits::min()))) return DISP_E_OVERFLOW;
  if (number.whole > 0 && static_cast<std::uint64_t>(number.whole) > static_cast<std::uint64_t>(Limits::max())) {
    return DISP_E_OVERFLOW;
  }
  *out = static_cast<T>(number.whole);
  return S_OK;
}

double ToReal(const Number& number) {
  if (number.is_real) return number.real;
  return number.is_unsigned ? static_cast<double>(number.unsigned_whole) : static_cast<double>(number.whole);
}

std::u16string ToText(const Plain& plain) {
  if (const auto* text = std::get_if<Text>(&plain)) return text->text;
  if (const auto* value = std::get_if<bool>(&plain)) return *value ? u"True" : u"False";
  if (const auto* value = std::get_if<std::int64_t>(&plain)) return platform::text::Utf8ToUtf16Lossy(std::to_string(*value));
  if (const auto* value = std::get_if<std::uint64_t>(&plain)) return platform::text::Utf8ToUtf16Lossy(std::to_string(*value));
  if (const auto* value = std::get_if<double>(&plain)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", *value);
    return platform::text::Utf8ToUtf16Lossy(buffer);
  }
  return u"";
}

// Writes `plain` as type `vt` into `out` (a fresh VARIANT).
HRESULT WritePlain(const Plain& plain, VARTYPE vt, VARIANT* out) {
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
  const auto number = AsNumber(plain);
  if (!number) return DISP_E_TYPEMISMATCH;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = ToInteger(*number, &out->cVal); break;
    case VT_I2: hr = ToInteger(*number, &out->iVal); break;
    case VT_I4: hr = ToInteger(*number, &out->lVal); break;
    case VT_INT: hr = ToInteger(*number, &out->intVal); break;
    case VT_I8: hr = ToInteger(*number, &out->llVal); break;
    case VT_UI1: hr = ToInteger(*number, &out->bVal); break;
    case VT_UI2: hr = ToInteger(*number, &out->uiVal); break;
    case VT_UI4: hr = ToInteger(*number, &out->ulVal); break;
    case VT_UINT: hr = ToInteger(*number, &out->uintVal); break;
    case VT_UI8: hr = ToInteger(*number, &out->ullVal); break;
    case VT_ERROR: hr = ToInteger(*number, &out->scode); break;
    case VT_R8: case VT_DATE: out->dblVal = ToReal(*number); break;
    case VT_R4: {
      const double real = ToReal(*number);
      if (std::fabs(real) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(real);
      break;
    }
    case VT_BOOL: out->boolVal = ToReal(*number) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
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
  IUnknown* from = (source.vt & VT_BYREF) != 0 ? (source.ppunkVal == nullptr ? nullptr : *source.ppunkVal)
                                                : source.punkVal;
  void* to = nullptr;
  if (from != nullptr && FAILED(from->QueryInterface(vt == VT_DISPATCH ? IDispatch::kIid : IUnknown::kIid, &to))) {
    return DISP_E_TYPEMISMATCH;
  }
  out->vt = vt;
  out->byref = to;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->ullVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (!IsKnownType(value->vt)) return DISP_E_BADVARTYPE;
  if ((value->vt & VT_BYREF) == 0) {
    if ((value->vt & VT_ARRAY) != 0) {
      const HRESULT hr = SafeArrayDestroy(value->parray);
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
  if (target == source) return S_OK;
  if (!IsKnownType(source->vt)) return DISP_E_BADVARTYPE;
  const HRESULT cleared = VariantClear(target);
  if (FAILED(cleared)) return cleared;
  VARIANT copy = *source;
  if ((source->vt & VT_BYREF) == 0) {
    if ((source->vt & VT_ARRAY) != 0) {
      if (source->parray != nullptr && FAILED(SafeArrayCopy(source->parray, &copy.parray))) return E_OUTOFMEMORY;
    } else if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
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
  if (base == VT_VARIANT) return VariantCopyInd(target, source->pvarVal);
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
    // Plain scalars: copy the pointed-at bytes of the widest member.
    const auto plain = ReadPlain(*source);
    if (!plain) return DISP_E_BADVARTYPE;
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = WritePlain(*plain, base, &converted);
    if (FAILED(hr)) return hr;
    return VariantCopy(target, &converted);
  }
  return VariantCopy(target, &value);
}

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
  if (base == vt) {
    hr = VariantCopyInd(&converted, source);
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    hr = WriteInterface(*source, vt, &converted);
  } else if ((vt & (VT_ARRAY | VT_BYREF)) != 0 || !IsKnownType(vt)) {
    hr = DISP_E_BADVARTYPE;
  } else {
    const auto plain = ReadPlain(*source);
    hr = plain ? WritePlain(*plain, vt, &converted) : DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&converted);
    return hr;
  }
  *target = converted;
  return S_OK;
}

}  // namespace torven::com
