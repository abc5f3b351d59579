/*
 * Checks one-dimensional safe arrays: their bounds, locking, element access, deep copies and
 * refused creations. Each array a test creates is destroyed in that test, and the result of the
 * destruction is checked as well.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include "platform/com/variant.h"

namespace torven::com {
namespace {

TEST(SafeArrayTest, ByteVectorBoundsAndData) {
  // Lower bound 0 and 4 elements give indexes 0 to 3, so index 4 below is the first one outside.
  // The array has one dimension, and asking for dimension 2 is an error.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(array, nullptr);
  LONG low = -1, high = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 3);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &high), DISP_E_BADINDEX);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  static_cast<BYTE*>(data)[2] = 7;
  // Access to the data holds a lock, and a locked array refuses destruction and stays usable, as
  // the reads below show.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
  BYTE element = 0;
  const LONG index = 2;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &element), S_OK);
  EXPECT_EQ(element, 7);
  const LONG outside = 4;
  EXPECT_EQ(SafeArrayGetElement(array, &outside, &element), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArrayTest, EmptyArrayHasUpperBoundBelowLower) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(array, nullptr);
  LONG high = 0;
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
  // The upper bound is lower bound plus count minus one: 0 + 0 - 1 = -1.
  EXPECT_EQ(high, -1);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArrayTest, VariantElementsAreCopiedDeeplyAndFreedWithTheArray) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 1, 2);
  ASSERT_NE(array, nullptr);
  Variant text;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocString(u"kept");
  const LONG first = 1;
  ASSERT_EQ(SafeArrayPutElement(array, &first, text.get()), S_OK);
  ASSERT_EQ(SafeArrayPutElement(array, &first, text.get()), S_OK);  // replaces and frees the old copy

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
  // The source array goes before the copy is read, so the text can only come from the copy's own
  // string.
  ASSERT_EQ(SafeArrayDestroy(array), S_OK);
  Variant read;
  ASSERT_EQ(SafeArrayGetElement(copy, &first, read.get()), S_OK);
  EXPECT_EQ(read->vt, VT_BSTR);
  EXPECT_EQ(BstrView(read->bstrVal), u"kept");
  EXPECT_NE(read->bstrVal, text->bstrVal);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArrayTest, UnsupportedTypesAndHugeCountsAreRefused) {
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(0x0FFF, 0, 1), nullptr);
  // With elements larger than one byte, this count times the element size no longer fits in 32
  // bits.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFF), nullptr);
}

}  // namespace
}  // namespace torven::com
