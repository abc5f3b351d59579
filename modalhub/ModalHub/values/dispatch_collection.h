// MHub::DispatchCollection (ModalHub.DispatchCollection): the ordered,
// 1-based collection in which providers return results, candidates,
// sign-on data and errors.
//
// Duplicates are told by the pointer a VARIANT carries (the object of a
// VT_DISPATCH or VT_UNKNOWN item, the target of a by-reference one), compared
// as it stands, without asking the object for its identity; an item that
// carries no pointer, or a null one, is never a duplicate.
#pragma once

#include <unordered_set>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace torven::MHub {

class DispatchCollection : public com::Dual<modalhub::IMHubDispatchCollection> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubDispatchCollection, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Count(com::LONG* pVal) override;
  com::HRESULT get_Item(com::LONG nIndex, com::VARIANT* retVal) override;
  // An IEnumVARIANT over the items as they are when it reads them, which
  // keeps the collection alive; E_INVALIDARG while the collection is empty.
  com::HRESULT get__NewEnum(com::IUnknown** retVal) override;
  com::HRESULT AddItem(com::IDispatch* Item) override;
  com::HRESULT Append(modalhub::IMHubDispatchCollection* pSrc) override;
  com::HRESULT Clear() override;

  virtual ~DispatchCollection();

 private:
  bool Holds(const com::VARIANT& item) const;
  // Takes `item` over at the end; E_OUTOFMEMORY leaves both as they were.
  com::HRESULT Push(com::VARIANT& item);

  std::vector<com::VARIANT> items_;
  // The pointers the items carry, so telling a duplicate costs no walk of
  // the items (a population of thousands is built one AddItem at a time).
  std::unordered_set<const void*> pointers_;
};

}  // namespace torven::MHub
