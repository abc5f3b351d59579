/*
 * Keeps VARIANT items in a vector and, beside it, the set of pointers they carry. AddItem and
 * Append ask Holds first and then go through Push, which changes vector and set together or not at
 * all. Stored items own their references until Clear, which the destructor also runs.
 */
#include "modalhub/ModalHub/values/dispatch_collection.h"

#include <new>

#include "modalhub/ModalHub/values/value_property.h"
#include "modalhub/ModalHub/values/variant_enumerator.h"

namespace torven::MHub {

using com::HRESULT;
using com::LONG;
using com::VARIANT;

namespace {

// The pointer an item carries, null when it carries none.
const void* PointerOf(const VARIANT& item) {
  // An item of VT_DISPATCH | VT_BYREF counts by the address it refers to, not by the object found
  // there.
  if ((item.vt & com::VT_BYREF) != 0) return item.byref;
  if (item.vt == com::VT_DISPATCH || item.vt == com::VT_UNKNOWN) return item.punkVal;
  return nullptr;
}

}  // namespace

DispatchCollection::~DispatchCollection() { Clear(); }

HRESULT DispatchCollection::get_Count(LONG* pVal) { return GetValue(static_cast<LONG>(items_.size()), pVal); }

HRESULT DispatchCollection::get_Item(LONG nIndex, VARIANT* retVal) {
  if (retVal == nullptr) return com::E_POINTER;
  // With three items, 1 reads items_[0] and 3 reads items_[2], while 0 and 4 are refused.
  if (nIndex < 1 || static_cast<std::size_t>(nIndex) > items_.size()) return com::TYPE_E_OUTOFBOUNDS;
  com::VariantInit(retVal);  // an [out] value: what it held is not ours to clear
  return com::VariantCopy(retVal, &items_[static_cast<std::size_t>(nIndex) - 1]);
}

HRESULT DispatchCollection::get__NewEnum(com::IUnknown** retVal) {
  if (retVal == nullptr) return com::E_POINTER;
  *retVal = nullptr;
  if (items_.empty()) return com::E_INVALIDARG;
  com::IUnknown* self = static_cast<modalhub::IMHubDispatchCollection*>(this);
  return VariantEnumerator::Create(self, &items_, 0, com::IUnknown::kIid, reinterpret_cast<void**>(retVal));
}

HRESULT DispatchCollection::AddItem(com::IDispatch* Item) {
  if (Item == nullptr) return com::E_POINTER;
  VARIANT item;
  item.vt = com::VT_DISPATCH;
  item.pdispVal = Item;
  // S_FALSE passes SUCCEEDED, so a caller who must know about a duplicate has to compare with
  // S_OK.
  if (Holds(item)) return com::S_FALSE;
  const HRESULT hr = Push(item);
  // Push stored the bare pointer; the collection's own reference is taken only once the item is
  // in.
  if (com::SUCCEEDED(hr)) Item->AddRef();
  return hr;
}

HRESULT DispatchCollection::Append(modalhub::IMHubDispatchCollection* pSrc) {
  if (pSrc == nullptr) return com::E_POINTER;
  LONG count = 0;
  // A source that cannot tell its count is treated as empty, and the call still returns S_OK.
  if (com::FAILED(pSrc->get_Count(&count))) count = 0;
  for (LONG i = 1; i <= count; ++i) {
    com::Variant item;
    HRESULT hr = pSrc->get_Item(i, item.get());
    if (com::FAILED(hr)) return hr;
    if (Holds(*item.get())) continue;
    hr = Push(*item.get());
    // Items taken over before a failure stay in the collection.
    if (com::FAILED(hr)) return hr;
  }
  return com::S_OK;
}

HRESULT DispatchCollection::Clear() {
  for (VARIANT& item : items_) com::VariantClear(&item);
  items_.clear();
  pointers_.clear();
  return com::S_OK;
}

bool DispatchCollection::Holds(const VARIANT& item) const {
  const void* pointer = PointerOf(item);
  return pointer != nullptr && pointers_.contains(pointer);
}

HRESULT DispatchCollection::Push(VARIANT& item) {
  const void* pointer = PointerOf(item);
  try {
    items_.push_back(item);
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
  try {
    if (pointer != nullptr) pointers_.insert(pointer);
  } catch (const std::bad_alloc&) {
    // Undoes the first step, so the vector never holds a pointer the set lacks.
    items_.pop_back();
    return com::E_OUTOFMEMORY;
  }
  // The stored copy now owns the contents; emptying the source keeps Append's local Variant from
  // releasing them as well.
  com::VariantInit(&item);
  return com::S_OK;
}

}  // namespace torven::MHub
