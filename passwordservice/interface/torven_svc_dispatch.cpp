/*
 * Serves late-bound callers: GetIDsOfNames turns the method's name into its number, and Invoke
 * takes that number, unpacks the three texts and calls the virtual VerifyTorvenPassword, which the
 * derived class supplies. No state is kept between the calls.
 */
#include "passwordservice/interface/torven_svc.h"

#include "platform/com/variant.h"
#include "platform/text.h"

namespace torven::trvsvc {
namespace {

using namespace com;

// The BSTR* a text argument stands for: its own slot or the one it points to.
BSTR* TextArgument(VARIANT* arg) {
  if (arg->vt == VT_BSTR) return &arg->bstrVal;
  // This may be null; Invoke then reports a type mismatch.
  if (arg->vt == (VT_BSTR | VT_BYREF)) return arg->pbstrVal;
  return nullptr;
}

}  // namespace

HRESULT TorvenSvcDual::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TorvenSvcDual::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TorvenSvcDual::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  if (count == 0) return S_OK;
  const bool known = names[0] != nullptr && platform::text::EqualsIgnoringAsciiCase(names[0], u"VerifyTorvenPassword");
  ids[0] = known ? kDispidVerifyTorvenPassword : DISPID_UNKNOWN;
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;  // it has no named parameters
  // One extra name fails the whole call: the right name plus another gives ids 1 and
  // DISPID_UNKNOWN with DISP_E_UNKNOWNNAME.
  return known && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT TorvenSvcDual::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT* arg_error) {
  if (member != kDispidVerifyTorvenPassword) return DISP_E_MEMBERNOTFOUND;
  if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr) return E_POINTER;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (params->cArgs != 3 || params->rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  BSTR* texts[3] = {};
  for (UINT i = 0; i < 3; ++i) {
    texts[i] = TextArgument(&params->rgvarg[2 - i]);  // arguments come last first
    if (texts[i] == nullptr) {
      // The index is the place in rgvarg, so a bad user name (i = 0) reports 2.
      if (arg_error != nullptr) *arg_error = 2 - i;
      return DISP_E_TYPEMISMATCH;
    }
  }
  VARIANT_BOOL verified = VARIANT_FALSE;
  const HRESULT hr = VerifyTorvenPassword(texts[0], texts[1], texts[2], &verified);
  // Filled on failure too, so a refused logon gives both VARIANT_FALSE and its HRESULT.
  // VariantInit frees nothing, so a value already in the variant would leak.
  if (result != nullptr) {
    VariantInit(result);
    result->vt = VT_BOOL;
    result->boolVal = verified;
  }
  return hr;
}

}  // namespace torven::trvsvc
