/*
 * Walks a vector of VARIANTs that another object owns, filling the caller's array with copies from
 * a cursor that Next and Skip advance and Reset rewinds. Clone goes back through Create with the
 * same owner, vector and position, so the clone starts at the same place and then moves on its
 * own.
 */
#include "modalhub/ModalHub/values/variant_enumerator.h"

#include <algorithm>

namespace torven::MHub {

using com::HRESULT;
using com::ULONG;

HRESULT VariantEnumerator::Create(com::IUnknown* owner, const std::vector<com::VARIANT>* items,
                                  std::size_t position, com::REFIID iid, void** enumerator) {
  return com::ComObject<VariantEnumerator>::Create(nullptr, iid, enumerator, owner, items, position);
}

HRESULT VariantEnumerator::Next(ULONG count, com::VARIANT* items, ULONG* fetched) {
  // The caller may omit fetched only when asking for one item, because S_OK or S_FALSE then
  // already tells whether it came.
  if (items == nullptr || (fetched == nullptr && count != 1)) return com::E_POINTER;
  const auto copying = static_cast<ULONG>(std::min<std::size_t>(count, Left()));
  for (ULONG i = 0; i < copying; ++i) {
    com::VariantInit(&items[i]);
    const HRESULT hr = com::VariantCopy(&items[i], &(*items_)[position_ + i]);
    if (com::FAILED(hr)) {
      // Entries before i already hold copies, so they are released here; position_ has not moved
      // yet, so a later call starts at the same item.
      for (ULONG j = 0; j < i; ++j) com::VariantClear(&items[j]);
      if (fetched != nullptr) *fetched = 0;
      return hr;
    }
  }
  position_ += copying;
  if (fetched != nullptr) *fetched = copying;
  // With 2 items left and a count of 5, two are copied, *fetched is 2 and the result is S_FALSE.
  return copying == count ? com::S_OK : com::S_FALSE;
}

HRESULT VariantEnumerator::Skip(ULONG count) {
  const std::size_t skipped = std::min<std::size_t>(count, Left());
  position_ += skipped;
  return skipped == count ? com::S_OK : com::S_FALSE;
}

HRESULT VariantEnumerator::Reset() {
  position_ = 0;
  return com::S_OK;
}

HRESULT VariantEnumerator::Clone(com::IEnumVARIANT** clone) {
  if (clone == nullptr) return com::E_POINTER;
  return Create(owner_.get(), items_, position_, com::IEnumVARIANT::kIid, reinterpret_cast<void**>(clone));
}

}  // namespace torven::MHub
