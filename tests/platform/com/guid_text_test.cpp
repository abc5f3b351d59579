/*
 * Checks the conversion of class ids to text and back, both for the braced form and for ProgIDs
 * looked up in the classes root. The fixture writes the two opposite links the tests read: ProgID
 * to class id, and class id to ProgID. Beyond the happy path, the tests pin which error a bad
 * input gives and what is left in the output variable afterwards.
 */
#include "platform/com/guid_text.h"

#include <gtest/gtest.h>

#include "platform/com/classes_root.h"
#include "platform/com/task_memory.h"
#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::com {
namespace {

constexpr CLSID kClass{0x0BE89033, 0xFAB5, 0x4AF5, {0xBC, 0x6C, 0xF4, 0x6F, 0xF1, 0xDE, 0x10, 0x33}};

class GuidTextTest : public testing::MachineRootTest {
 protected:
  // Machine writes are allowed before the first key is created. A failed assertion here makes
  // GoogleTest skip the test body, but TearDown still runs and takes the setting back.
  void SetUp() override {
    platform::registry::SetMachineWriteAllowedForTesting(true);
    auto prog_id = CreateClassesRootKey(u"Sample.Thing.1\\CLSID");
    ASSERT_TRUE(prog_id);
    ASSERT_TRUE(prog_id->SetString(u"", u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033}"));
    auto class_prog_id = CreateClassesRootKey(ClassKeyPath(kClass) + u"\\ProgID");
    ASSERT_TRUE(class_prog_id);
    ASSERT_TRUE(class_prog_id->SetString(u"", u"Sample.Thing.1"));
  }
  void TearDown() override { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }
};

TEST_F(GuidTextTest, ReadsBracedTextInEitherCaseAndRegisteredProgIds) {
  for (const char16_t* text : {u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033}", u"{0be89033-fab5-4af5-bc6c-f46ff1de1033}",
                               u"Sample.Thing.1", u"sample.thing.1"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
    EXPECT_EQ(clsid, kClass);
  }
}

TEST_F(GuidTextTest, BadTextGivesClassStringAndLeavesTheGuid) {
  const CLSID marker{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The last text starts with a non-ASCII digit and is one digit short: 37 UTF-16 units, yet 38
  // bytes in UTF-8, the length of a well-formed id. A parser that measured bytes would let its
  // length pass.
  for (const char16_t* text :
       {u"", u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE103}", u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033",
        u"0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033", u"{0BE89033+FAB5-4AF5-BC6C-F46FF1DE1033}",
        u"{0BE8903G-FAB5-4AF5-BC6C-F46FF1DE1033}", u"Unknown.Thing", u"Sample.Thing.1\\CLSID",
        u"{\u0660BE89033-FAB5-4AF5-BC6C-F46FF1DE103}"}) {
    CLSID clsid = marker;
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, marker);
  }
}

TEST_F(GuidTextTest, WritesUpperCaseBracedTextAndFindsTheProgId) {
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(kClass, text, 39), 39);
  EXPECT_EQ(std::u16string_view(text), u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033}");
  // The text is 38 characters and its terminator makes 39, so a buffer of 38 is refused with 0
  // instead of being cut short.
  EXPECT_EQ(StringFromGUID2(kClass, text, 38), 0);

  LPOLESTR prog_id = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClass, &prog_id), S_OK);
  EXPECT_EQ(std::u16string_view(prog_id), u"Sample.Thing.1");
  CoTaskMemFree(prog_id);
  // prog_id still holds the freed pointer here, so the null check below proves that a failing call
  // overwrites it.
  EXPECT_EQ(ProgIDFromCLSID(GUID_NULL, &prog_id), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(prog_id, nullptr);
}

TEST_F(GuidTextTest, AProgIdWhoseClassTextIsBadIsNoClass) {
  auto key = CreateClassesRootKey(u"Broken.Thing\\CLSID");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetString(u"", u"not a guid"));
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Broken.Thing", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace torven::com
