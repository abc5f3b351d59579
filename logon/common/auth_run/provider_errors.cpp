/*
 * Flattens a provider's error collection into one bounded text. CollectErrorTexts walks the
 * collection, has QueryItemObject extract each error object and GetErrorItemText format it, then
 * joins the lines.
 */
#include "logon/common/auth_run/provider_errors.h"

#include "logon/common/screen/error_text.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace torven::logon {

using com::HRESULT;

com::HRESULT QueryItemObject(const com::VARIANT& item, const com::IID& iid, void** object) {
  *object = nullptr;
  // Borrowed from the VARIANT without its own reference. Only QueryInterface adds one, and that
  // one belongs to the caller.
  com::IUnknown* held = nullptr;
  switch (item.vt) {
    case com::VT_DISPATCH: held = item.pdispVal; break;
    case com::VT_UNKNOWN: held = item.punkVal; break;
    case com::VT_DISPATCH | com::VT_BYREF: held = item.ppdispVal != nullptr ? *item.ppdispVal : nullptr; break;
    case com::VT_UNKNOWN | com::VT_BYREF: held = item.ppunkVal != nullptr ? *item.ppunkVal : nullptr; break;
    default: break;
  }
  return held != nullptr ? held->QueryInterface(iid, object) : com::E_NOINTERFACE;
}

HRESULT GetErrorItemText(modalhub::IMHubError* error, std::u16string& text) {
  if (error == nullptr) return com::E_POINTER;
  com::Bstr description;
  HRESULT hr = error->get_Description(description.Receive());
  if (com::FAILED(hr)) return hr;
  com::LONG number = 0;
  hr = error->get_Number(&number);
  if (com::FAILED(hr)) return hr;
  text = FormatCodeText(description.view(), static_cast<std::uint32_t>(number));
  return com::S_OK;
}

HRESULT CollectErrorTexts(modalhub::IMHubDispatchCollection* errors, std::u16string& text) {
  text.clear();
  if (errors == nullptr) return com::E_POINTER;
  com::LONG count = 0;
  HRESULT hr = errors->get_Count(&count);
  if (com::FAILED(hr)) return hr;
  // Items count from 1. The length is tested before each fetch, so the last line may overshoot:
  // 4090 characters plus a newline and a 50-character line make 4141, cut to 4096 below.
  for (com::LONG index = 1; index <= count && text.size() < kMaxErrorTextLength; ++index) {
    com::Variant item;
    hr = errors->get_Item(index, item.Receive());
    // The lines gathered so far stay in `text` when this error is returned.
    if (com::FAILED(hr)) return hr;
    com::ComPtr<modalhub::IMHubError> error;
    if (com::FAILED(QueryItemObject(*item.get(), modalhub::IMHubError::kIid, error.ReceiveVoid()))) continue;
    std::u16string line;
    if (com::FAILED(GetErrorItemText(error.get(), line))) continue;
    if (!text.empty()) text += u'\n';
    text += line;
  }
  if (text.size() > kMaxErrorTextLength) text.resize(kMaxErrorTextLength);
  // S_FALSE passes a SUCCEEDED test, so a caller that needs actual text must check for it.
  return text.empty() ? com::S_FALSE : com::S_OK;
}

}  // namespace torven::logon
