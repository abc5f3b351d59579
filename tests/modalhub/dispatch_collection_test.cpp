/*
 * Exercises the dispatch collection through its COM interface: indexing, duplicates, appending,
 * enumeration and the references it holds. The tests fill it with persons made by a small factory,
 * or append from FakeSource, which serves plain values and fails on request. Reference checks
 * compare a person's count with its starting value, or read absolute numbers from counting objects
 * on the stack. Those numbers hold only if references received in raw VARIANTs are given back
 * first, so VariantClear calls are part of the checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modalhub/ModalHub/values/dispatch_collection.h"
#include "modalhub/ModalHub/values/person.h"
#include "tests/support/counting_dispatch.h"

namespace torven::MHub {
namespace {

using com::ComPtr;
using com::HRESULT;
using com::LONG;
using modalhub::IMHubDispatchCollection;

ComPtr<IMHubDispatchCollection> NewCollection() {
  ComPtr<IMHubDispatchCollection> collection;
  EXPECT_EQ(com::ComObject<DispatchCollection>::Create(&collection), com::S_OK);
  return collection;
}

ComPtr<com::IDispatch> NewPerson() {
  ComPtr<modalhub::IMHubPerson> person;
  EXPECT_EQ(com::ComObject<Person>::Create(&person), com::S_OK);
  // The second pointer takes its own reference before the first is released at the end of the
  // function, so the object survives the return.
  ComPtr<com::IDispatch> dispatch;
  EXPECT_EQ(person.As(&dispatch), com::S_OK);
  return dispatch;
}

// The references an object holds besides the caller's.
com::ULONG References(com::IUnknown* object) {
  // Release returns the count after lowering it, so the pair reports the count as it stood. An
  // object with a single ComPtr on it gives 1.
  object->AddRef();
  return object->Release();
}

LONG CountOf(IMHubDispatchCollection* collection) {
  // Starts at a value no collection can have, so a get_Count that writes nothing is noticed.
  LONG count = -1;
  EXPECT_EQ(collection->get_Count(&count), com::S_OK);
  return count;
}

// A source collection that serves VARIANTs as given and can fail.
class FakeSource : public com::Dual<IMHubDispatchCollection> {
 public:
  void* FindInterface(const com::IID& iid) { return com::InterfaceFor<IMHubDispatchCollection>(this, iid); }
  HRESULT get_Count(LONG* pVal) override {
    *pVal = static_cast<LONG>(items.size());
    // The number is written even when the result is a failure, so a caller that ignores the result
    // would go on to read items.
    return count_result;
  }
  HRESULT get_Item(LONG nIndex, com::VARIANT* retVal) override {
    // Indexes start at 1, so the default failing_index of 0 makes no valid request fail.
    if (nIndex == failing_index) return com::E_UNEXPECTED;
    // Index 1 reads items[0]. The range is not checked here, so callers have to stay within 1 to
    // Count.
    return com::VariantCopy(retVal, &items[static_cast<std::size_t>(nIndex) - 1]);
  }
  HRESULT get__NewEnum(com::IUnknown**) override { return com::E_NOTIMPL; }
  HRESULT AddItem(com::IDispatch*) override { return com::E_NOTIMPL; }
  HRESULT Append(IMHubDispatchCollection*) override { return com::E_NOTIMPL; }
  HRESULT Clear() override { return com::E_NOTIMPL; }

  std::vector<com::VARIANT> items;
  HRESULT count_result = com::S_OK;
  LONG failing_index = 0;
};

// A VT_I4 value owns nothing, so these items need no VariantClear.
com::VARIANT Number(LONG value) {
  com::VARIANT item;
  item.vt = com::VT_I4;
  item.lVal = value;
  return item;
}

TEST(DispatchCollectionTest, ItemsCountFromOneAndIndexesOutsideAreReported) {
  ComPtr<IMHubDispatchCollection> collection = NewCollection();
  com::Variant item;
  EXPECT_EQ(CountOf(collection.get()), 0);
  EXPECT_EQ(collection->get_Item(1, item.get()), com::TYPE_E_OUTOFBOUNDS);
  com::IUnknown* enumerator = nullptr;
  // With no items there is nothing to enumerate, and the request is refused instead of giving an
  // empty enumerator.
  EXPECT_EQ(collection->get__NewEnum(&enumerator), com::E_INVALIDARG);

  ComPtr<com::IDispatch> first = NewPerson(), last = NewPerson();
  ASSERT_EQ(collection->AddItem(first.get()), com::S_OK);
  ASSERT_EQ(collection->AddItem(last.get()), com::S_OK);
  // With two items held, 0 and 3 are the nearest indexes outside the valid 1 and 2.
  EXPECT_EQ(collection->get_Item(0, item.Receive()), com::TYPE_E_OUTOFBOUNDS);
  EXPECT_EQ(collection->get_Item(3, item.Receive()), com::TYPE_E_OUTOFBOUNDS);
  ASSERT_EQ(collection->get_Item(2, item.Receive()), com::S_OK);
  EXPECT_EQ(item->vt, com::VT_DISPATCH);
  EXPECT_EQ(item->pdispVal, last.get());
  EXPECT_EQ(collection->get_Item(1, nullptr), com::E_POINTER);
  EXPECT_EQ(collection->AddItem(nullptr), com::E_POINTER);
}

TEST(DispatchCollectionTest, AnObjectIsHeldOnceWithOneReference) {
  ComPtr<IMHubDispatchCollection> collection = NewCollection();
  ComPtr<com::IDispatch> person = NewPerson();
  const com::ULONG alone = References(person.get());
  EXPECT_EQ(collection->AddItem(person.get()), com::S_OK);
  // S_FALSE is still a success code in COM: a duplicate is reported, not treated as an error.
  EXPECT_EQ(collection->AddItem(person.get()), com::S_FALSE);
  EXPECT_EQ(CountOf(collection.get()), 1);
  // One more than before, not two: the refused duplicate must not leave a reference behind.
  EXPECT_EQ(References(person.get()), alone + 1);

  // Appending the collection to itself finds every object held already.
  EXPECT_EQ(collection->Append(collection.get()), com::S_OK);
  EXPECT_EQ(CountOf(collection.get()), 1);
  EXPECT_EQ(References(person.get()), alone + 1);

  EXPECT_EQ(collection->Clear(), com::S_OK);
  EXPECT_EQ(CountOf(collection.get()), 0);
  EXPECT_EQ(References(person.get()), alone);
  // Cleared, it holds the object no more: adding it again takes it.
  EXPECT_EQ(collection->AddItem(person.get()), com::S_OK);
  EXPECT_EQ(CountOf(collection.get()), 1);
}

TEST(DispatchCollectionTest, AppendCopiesItemsWithoutPointersEvenWhenEqualOnesAreHeld) {
  ComPtr<IMHubDispatchCollection> held;
  ASSERT_EQ(com::ComObject<FakeSource>::Create(&held), com::S_OK);
  // The cast is valid because the object was created as a FakeSource just above; held still owns
  // it, and fake is only a view for changing its behaviour.
  auto* fake = static_cast<FakeSource*>(held.get());
  fake->items = {Number(0), Number(0)};

  ComPtr<IMHubDispatchCollection> collection = NewCollection();
  EXPECT_EQ(collection->Append(held.get()), com::S_OK);
  EXPECT_EQ(collection->Append(held.get()), com::S_OK);
  // Two items appended twice make 4: the equal numbers carry no object pointer, so they are not
  // treated as duplicates.
  EXPECT_EQ(CountOf(collection.get()), 4);

  // The first failing Item ends the append; what came before it stays.
  fake->failing_index = 2;
  EXPECT_EQ(collection->Append(held.get()), com::E_UNEXPECTED);
  // Item 1 was copied before item 2 failed, so the count goes from 4 to 5 and is not rolled back.
  EXPECT_EQ(CountOf(collection.get()), 5);
  // A failing Count counts as none.
  fake->count_result = com::E_FAIL;
  // The source still has two items and still fails at index 2, so S_OK shows that no item was
  // asked for.
  EXPECT_EQ(collection->Append(held.get()), com::S_OK);
  EXPECT_EQ(CountOf(collection.get()), 5);
  EXPECT_EQ(collection->Append(nullptr), com::E_POINTER);
}

TEST(DispatchCollectionTest, TheEnumeratorWalksTheItemsAndOutlivesTheCollection) {
  ComPtr<IMHubDispatchCollection> collection = NewCollection();
  ComPtr<com::IDispatch> people[] = {NewPerson(), NewPerson(), NewPerson()};
  for (const auto& person : people) ASSERT_EQ(collection->AddItem(person.get()), com::S_OK);
  ComPtr<com::IUnknown> unknown;
  ASSERT_EQ(collection->get__NewEnum(unknown.Receive()), com::S_OK);
  ComPtr<com::IEnumVARIANT> enumerator;
  ASSERT_EQ(unknown.As(&enumerator), com::S_OK);
  collection.Reset();  // the enumerator keeps it

  com::VARIANT got[3];
  com::ULONG fetched = 0;
  // The fetched count may be null when one item is requested. For two it is required, and the
  // refused call below does not move the position.
  ASSERT_EQ(enumerator->Next(1, got, nullptr), com::S_OK);
  EXPECT_EQ(got[0].pdispVal, people[0].get());
  com::VariantClear(&got[0]);
  EXPECT_EQ(enumerator->Next(2, got, nullptr), com::E_POINTER);

  ComPtr<com::IEnumVARIANT> clone;
  ASSERT_EQ(enumerator->Clone(clone.Receive()), com::S_OK);
  // The clone starts where the original stands, after the first person. Three are requested and
  // two remain, hence S_FALSE with 2 fetched.
  ASSERT_EQ(clone->Next(3, got, &fetched), com::S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].pdispVal, people[1].get());
  EXPECT_EQ(got[1].pdispVal, people[2].get());
  for (com::ULONG i = 0; i < fetched; ++i) com::VariantClear(&got[i]);

  // Reading through the clone did not move the original: it skips from the second person to the
  // end, and one further skip finds nothing.
  EXPECT_EQ(enumerator->Skip(2), com::S_OK);
  EXPECT_EQ(enumerator->Skip(1), com::S_FALSE);
  EXPECT_EQ(enumerator->Next(1, got, &fetched), com::S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(enumerator->Reset(), com::S_OK);
  ASSERT_EQ(enumerator->Next(1, got, &fetched), com::S_OK);
  EXPECT_EQ(got[0].pdispVal, people[0].get());
  com::VariantClear(&got[0]);
}

// Every holder of an item keeps exactly one reference to its object: the
// collection, a second collection it was appended to, a caller of Item and
// an enumerator's caller; each gives its own back when it lets go.
TEST(DispatchCollectionTest, EachHolderOfAnItemKeepsExactlyOneReference) {
  // Stack objects, declared before the collections so that they are destroyed after them; a
  // collection must not release an object that is already gone.
  testing::CountingDispatch first, second;
  ComPtr<IMHubDispatchCollection> collection = NewCollection();
  ComPtr<IMHubDispatchCollection> other = NewCollection();
  ASSERT_EQ(collection->AddItem(&first), com::S_OK);
  EXPECT_EQ(first.held(), 1);

  com::Variant item;
  ASSERT_EQ(collection->get_Item(1, item.get()), com::S_OK);
  EXPECT_EQ(first.held(), 2);
  com::VariantClear(item.get());
  EXPECT_EQ(first.held(), 1);

  ASSERT_EQ(other->AddItem(&second), com::S_OK);
  ASSERT_EQ(other->AddItem(&first), com::S_OK);
  ASSERT_EQ(collection->Append(other.get()), com::S_OK);  // takes `second`; `first` it holds already
  EXPECT_EQ(CountOf(collection.get()), 2);
  // One reference from each collection. Appending `first` a second time added none.
  EXPECT_EQ(first.held(), 2);
  EXPECT_EQ(second.held(), 2);

  ComPtr<com::IUnknown> unknown;
  ASSERT_EQ(collection->get__NewEnum(unknown.Receive()), com::S_OK);
  ComPtr<com::IEnumVARIANT> enumerator;
  ASSERT_EQ(unknown.As(&enumerator), com::S_OK);
  com::VARIANT got[2];
  com::ULONG fetched = 0;
  ASSERT_EQ(enumerator->Next(2, got, &fetched), com::S_OK);
  // Two collections and the received VARIANT make 3; the enumerator adds no reference of its own
  // to the item.
  EXPECT_EQ(first.held(), 3);
  EXPECT_EQ(second.held(), 3);
  for (com::VARIANT& value : got) com::VariantClear(&value);
  // Both pointers refer to the enumerator, which keeps the collection alive. Unless both let go,
  // the Reset below would not release the items.
  enumerator.Reset();
  unknown.Reset();

  collection.Reset();  // its last reference: the items go with it
  // The other collection still holds both objects, so each keeps one reference until Clear.
  EXPECT_EQ(first.held(), 1);
  EXPECT_EQ(second.held(), 1);
  EXPECT_EQ(other->Clear(), com::S_OK);
  EXPECT_EQ(first.held(), 0);
  EXPECT_EQ(second.held(), 0);
}

}  // namespace
}  // namespace torven::MHub
