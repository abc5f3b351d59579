/*
 * Checks conversion, copying and clearing of VARIANT values, and above all who owns what they
 * point to. Plain values and texts run through a conversion table, with separate tests for
 * in-place changes, by-reference sources, arrays and unknown types. Interface values run through a
 * second table that uses a counting object, so that a reference leaked or released twice shows up
 * as a wrong count after the operation or after one of the clears that follow it.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/com/safearray.h"
#include "tests/support/counting_dispatch.h"

namespace torven::com {
namespace {

// One row is one call to VariantChangeType. expected_whole is compared only when expected is S_OK;
// the refused rows carry 0 there as a filler.
struct ConversionCase {
  const char* name;
  VARTYPE from_type;
  std::int64_t from_whole;
  const char16_t* from_text;
  VARTYPE to;
  HRESULT expected;
  std::int64_t expected_whole;
};

// Sources are integers unless from_text is given (then a BSTR).
const ConversionCase kConversions[] = {
    {"long to byte", VT_I4, 200, nullptr, VT_UI1, S_OK, 200},
    {"long to byte overflow", VT_I4, 256, nullptr, VT_UI1, DISP_E_OVERFLOW, 0},
    {"negative to unsigned", VT_I4, -1, nullptr, VT_UI4, DISP_E_OVERFLOW, 0},
    {"long to bool", VT_I4, 5, nullptr, VT_BOOL, S_OK, VARIANT_TRUE},
    {"zero to bool", VT_I4, 0, nullptr, VT_BOOL, S_OK, VARIANT_FALSE},
    {"long to longlong", VT_I4, -7, nullptr, VT_I8, S_OK, -7},
    {"text to long", VT_BSTR, 0, u"123", VT_I4, S_OK, 123},
    {"text real rounds to even", VT_BSTR, 0, u"2.5", VT_I4, S_OK, 2},
    {"text to long overflow", VT_BSTR, 0, u"3000000000", VT_I4, DISP_E_OVERFLOW, 0},
    {"text too big for longlong", VT_BSTR, 0, u"1e19", VT_I8, DISP_E_OVERFLOW, 0},
    {"words to long", VT_BSTR, 0, u"twelve", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"empty text to long", VT_BSTR, 0, u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"True to bool", VT_BSTR, 0, u"True", VT_BOOL, S_OK, VARIANT_TRUE},
    {"empty to long", VT_EMPTY, 0, nullptr, VT_I4, S_OK, 0},
    {"null to long", VT_NULL, 0, nullptr, VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"long to dispatch", VT_I4, 1, nullptr, VT_DISPATCH, DISP_E_TYPEMISMATCH, 0},
};

// Widens the member selected by vt, so one column can hold the expected results of different
// types. A true VT_BOOL comes back as -1, the value of VARIANT_TRUE, not as 1. A type without a
// case gives INT64_MIN, which no row expects, so it fails the comparison.
std::int64_t WholeOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_UI1: return value.bVal;
    case VT_UI4: return value.ulVal;
    case VT_I4: return value.lVal;
    case VT_I8: return value.llVal;
    case VT_BOOL: return value.boolVal;
    default: return INT64_MIN;
  }
}

TEST(VariantTest, ChangeTypeConvertsWithinRange) {
  for (const auto& row : kConversions) {
    SCOPED_TRACE(row.name);
    Variant source;
    source->vt = row.from_type;
    if (row.from_text != nullptr) {
      source->bstrVal = SysAllocString(row.from_text);
    } else {
      // The variant's members share storage, so on a little-endian machine the low half of llVal
      // is also lVal: -7 written here reads as -7 for VT_I4. VT_EMPTY and VT_NULL carry no value
      // and ignore it.
      source->llVal = row.from_whole;
    }
    Variant target;
    EXPECT_EQ(VariantChangeType(target.get(), source.get(), 0, row.to), row.expected);
    if (row.expected == S_OK) {
      EXPECT_EQ(target->vt, row.to);
      EXPECT_EQ(WholeOf(*target.get()), row.expected_whole);
    } else {
      // The target starts out empty, and a refused conversion must leave it so, with no half-made
      // result in it.
      EXPECT_EQ(target->vt, VT_EMPTY);
    }
  }
}

TEST(VariantTest, ChangeTypeInPlaceFreesTheOldText) {
  Variant value;
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(u"42");
  // Source and destination are the same variant, so the text has to be parsed before it is freed
  // and before the number overwrites the pointer to it.
  ASSERT_EQ(VariantChangeType(value.get(), value.get(), 0, VT_I4), S_OK);
  EXPECT_EQ(value->vt, VT_I4);
  EXPECT_EQ(value->lVal, 42);
}

TEST(VariantTest, ByReferenceSourcesAreReadThrough) {
  LONG stored = 9;
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_I4 | VT_BYREF;
  reference.plVal = &stored;
  Variant text;
  // Conversion follows plVal to the 9 in stored; the pointer itself is never what gets formatted.
  ASSERT_EQ(VariantChangeType(text.get(), &reference, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(text->bstrVal), u"9");
  Variant copy;
  // VariantCopyInd drops VT_BYREF and stores the value itself, so the copy no longer depends on
  // the lifetime of stored.
  ASSERT_EQ(VariantCopyInd(copy.get(), &reference), S_OK);
  EXPECT_EQ(copy->vt, VT_I4);
  EXPECT_EQ(copy->lVal, 9);
  EXPECT_EQ(VariantClear(&reference), S_OK);  // owns nothing
  EXPECT_EQ(stored, 9);
}

TEST(VariantTest, CopyIsDeepAndClearRejectsUnknownTypes) {
  Variant source;
  source->vt = VT_ARRAY | VT_UI1;
  source->parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  Variant copy;
  ASSERT_EQ(VariantCopy(copy.get(), source.get()), S_OK);
  // Different descriptors mean that each variant owns an array of its own, so clearing one cannot
  // free the other's data.
  EXPECT_NE(copy->parray, source->parray);

  VARIANT odd;
  VariantInit(&odd);
  odd.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  // The target still holds the array from the copy above when this unknown source type is refused.
  EXPECT_EQ(VariantCopy(copy.get(), &odd), DISP_E_BADVARTYPE);
}

enum class Operation { kCopy, kCopyInd, kChangeType };

// Describes one operation on one object by the references that must exist afterwards. The target's
// share is 0 for a plain copy of a by-reference value, because that copies only the address of the
// caller's pointer, and 1 when the target ends up holding the object itself.
struct ReferenceCase {
  const char* name;
  VARTYPE source;  // VT_DISPATCH or VT_UNKNOWN, held or by reference
  Operation operation;
  VARTYPE to;      // kChangeType's target type
  bool target_holds_it_first;  // the target already holds a reference to the same object
  HRESULT expected;
  int target_holds;  // references the target keeps afterwards
};

const ReferenceCase kReferenceCases[] = {
    {"copy of an object", VT_DISPATCH, Operation::kCopy, 0, false, S_OK, 1},
    {"copy of an unknown", VT_UNKNOWN, Operation::kCopy, 0, false, S_OK, 1},
    {"copy over the same object", VT_DISPATCH, Operation::kCopy, 0, true, S_OK, 1},
    {"copy of a reference", VT_DISPATCH | VT_BYREF, Operation::kCopy, 0, false, S_OK, 0},
    {"copy through a reference", VT_DISPATCH | VT_BYREF, Operation::kCopyInd, 0, false, S_OK, 1},
    {"copy-ind of an object", VT_UNKNOWN, Operation::kCopyInd, 0, false, S_OK, 1},
    {"dispatch to unknown", VT_DISPATCH, Operation::kChangeType, VT_UNKNOWN, false, S_OK, 1},
    {"dispatch to dispatch", VT_DISPATCH, Operation::kChangeType, VT_DISPATCH, false, S_OK, 1},
    {"reference to dispatch", VT_UNKNOWN | VT_BYREF, Operation::kChangeType, VT_DISPATCH, false, S_OK, 1},
    {"change over the same object", VT_DISPATCH, Operation::kChangeType, VT_UNKNOWN, true, S_OK, 1},
    {"dispatch to long", VT_DISPATCH, Operation::kChangeType, VT_I4, true, DISP_E_TYPEMISMATCH, 1},
};

TEST(VariantTest, InterfaceValuesTakeAndGiveBackExactlyTheirOwnReferences) {
  for (const ReferenceCase& c : kReferenceCases) {
    SCOPED_TRACE(c.name);
    // A new object for each row keeps a wrong count in one row from spilling into the next.
    testing::CountingDispatch object;
    IDispatch* slot = &object;
    const bool by_reference = (c.source & VT_BYREF) != 0;
    VARIANT source;
    VariantInit(&source);
    source.vt = c.source;
    if (by_reference) {
      // The dispatch members serve the VT_UNKNOWN rows too, since the interface pointers of a
      // VARIANT overlap in its union.
      source.ppdispVal = &slot;  // holds no reference
    } else {
      source.pdispVal = &object;
      // This is the reference that clearing the source gives back at the end of the row.
      object.AddRef();
    }
    const int source_holds = by_reference ? 0 : 1;
    VARIANT target;
    VariantInit(&target);
    if (c.target_holds_it_first) {
      target.vt = VT_DISPATCH;
      target.pdispVal = &object;
      object.AddRef();
    }
    // No row expects this value, so an operation that the switch does not handle would fail the
    // check.
    HRESULT hr = E_UNEXPECTED;
    switch (c.operation) {
      case Operation::kCopy: hr = VariantCopy(&target, &source); break;
      case Operation::kCopyInd: hr = VariantCopyInd(&target, &source); break;
      case Operation::kChangeType: hr = VariantChangeType(&target, &source, 0, c.to); break;
    }
    EXPECT_EQ(hr, c.expected);
    // For "copy over the same object" both variants hold one reference before the call, 2 in all.
    // The copy takes one and releases the target's old one, so the count must still be 2; 3 would
    // be a leak and 1 a release too many. "dispatch to long" also stays at 2, because a refused
    // change must leave the target's old value alone.
    EXPECT_EQ(object.held(), source_holds + c.target_holds);
    EXPECT_EQ(VariantClear(&target), S_OK);
    EXPECT_EQ(object.held(), source_holds);
    EXPECT_EQ(VariantClear(&source), S_OK);
    EXPECT_EQ(object.held(), 0);
  }
}

TEST(VariantTest, ChangingAnInterfaceValueInPlaceKeepsOneReference) {
  testing::CountingDispatch object;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = &object;
  object.AddRef();
  // The new reference replaces the old one in the same variant, so the count has to come out at 1
  // again.
  ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(value.vt, VT_UNKNOWN);
  EXPECT_EQ(object.held(), 1);
  EXPECT_EQ(VariantCopy(&value, &value), S_OK);  // a copy onto itself changes nothing
  EXPECT_EQ(object.held(), 1);
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(object.held(), 0);
}

}  // namespace
}  // namespace torven::com
