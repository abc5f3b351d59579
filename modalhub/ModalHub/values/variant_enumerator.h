// The IEnumVARIANT of a DispatchCollection: walks the collection's items in
// order, holding a reference to the collection so the items stay while any
// enumerator (or clone) exists.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace torven::MHub {

class VariantEnumerator : public com::IEnumVARIANT {
 public:
  // `items` belong to `owner`, which the enumerator keeps alive.
  VariantEnumerator(com::IUnknown* owner, const std::vector<com::VARIANT>* items, std::size_t position = 0)
      : owner_(owner), items_(items), position_(position) {}

  // A new enumerator as IUnknown in *enumerator.
  static com::HRESULT Create(com::IUnknown* owner, const std::vector<com::VARIANT>* items, std::size_t position,
                             com::REFIID iid, void** enumerator);

  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<com::IEnumVARIANT>(this, iid); }

  com::HRESULT Next(com::ULONG count, com::VARIANT* items, com::ULONG* fetched) override;
  com::HRESULT Skip(com::ULONG count) override;
  com::HRESULT Reset() override;
  com::HRESULT Clone(com::IEnumVARIANT** clone) override;

  virtual ~VariantEnumerator() = default;

 private:
  std::size_t Left() const { return position_ < items_->size() ? items_->size() - position_ : 0; }

  com::ComPtr<com::IUnknown> owner_;
  const std::vector<com::VARIANT>* items_;
  std::size_t position_;
};

}  // namespace torven::MHub
