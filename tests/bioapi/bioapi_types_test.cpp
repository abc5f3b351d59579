/*
 * Pins down the layout, handle bits and result codes of the BioAPI declarations with fixed
 * numbers, so a change that moves a tested field or bit fails here.
 */
#include "bioapi/bioapi_types.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace torven::bioapi {
namespace {

TEST(BioApiLayoutTest, HeaderFieldsSitWhereEveryModuleExpectsThem) {
  // Offsets follow from natural alignment; a packed or reordered declaration breaks them.
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, Format), 2u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, Quality), 6u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, FactorsMask), 8u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, ProductID), 12u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, CreationDTG), 16u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, Subtype), 24u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, ExpirationDate), 26u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, SBFormat), 30u);
  EXPECT_EQ(offsetof(BioAPI_BIR_HEADER, Index), 34u);
  EXPECT_EQ(offsetof(BioAPI_BIR, BiometricData), 56u);
  EXPECT_EQ(offsetof(BioAPI_BIR, SecurityBlock), 72u);
  EXPECT_EQ(offsetof(BioAPI_CANDIDATE, FMRAchieved), 16u);
}

TEST(BioApiHandleTest, MasksSplitTheHandle) {
  // The module part is 3 * 0x800000 = 0x01800000; 0x1ABCD stays within the low 17 bits, so the two
  // do not overlap.
  const BioAPI_HANDLE handle = 3 * kModuleNumberStep | 0x1ABCD;
  EXPECT_EQ(ModuleNumberOf(handle), 0x01800000u);
  EXPECT_EQ(AttachListOf(handle), ModuleNumberOf(handle));
  EXPECT_TRUE(IsWellFormedHandle(handle));
  // The highest module number still fits in 32 bits: 511 * 0x800000 = 0xFF800000.
  EXPECT_EQ(ModuleNumberOf(kModuleNumberStep * (kModuleNumberCount - 1)), 0xFF800000u);
}

TEST(BioApiHandleTest, NeverIssuedHandlesAreRecognised) {
  // Zero, then handles with bit 17, 22 or 20 set, which lie between the low 17 bits and the module
  // number.
  for (BioAPI_HANDLE bad : {0u, 0x00020000u, 0x00400000u, 0x00800000u | 0x00100000u}) {
    EXPECT_FALSE(IsWellFormedHandle(bad)) << std::hex << bad;
  }
}

TEST(BioApiCodeTest, OriginBitsStayApart) {
  EXPECT_EQ(BspError(BioAPIERR_FUNCTION_NOT_SUPPORTED), 0x01000106u);
  EXPECT_NE(BspError(BioAPIERR_FUNCTION_NOT_SUPPORTED), BioAPIERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(CodeLow16(BioAPIERR_RELAY_CALL_ABORTED), 0x704);
  // The origin bit is dropped: 0x01000118 becomes 0x118.
  EXPECT_EQ(CodeLow16(BspError(BioAPIERR_USER_CANCELLED)), 0x118);
}

}  // namespace
}  // namespace torven::bioapi
