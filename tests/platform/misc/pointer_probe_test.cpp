/*
 * Pins down the pointer checks: a null pointer passes only for an empty range, and never as code.
 * Readable and writable probes must agree on each case, and the callable probe is tried with both
 * function pointers and plain data pointers.
 */
#include "platform/pointer_probe.h"

#include <gtest/gtest.h>

namespace torven::platform {
namespace {

void SomeFunction() {}

TEST(PointerProbeTest, RangesNeedAPointerOnlyWhenNotEmpty) {
  int value = 0;
  struct Case {
    const void* pointer;
    std::size_t size;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, 0, true},
      {nullptr, 1, false},
      {nullptr, SIZE_MAX, false},
      {&value, 0, true},
      {&value, sizeof value, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pointer " << c.pointer << " size " << c.size);
    EXPECT_EQ(IsReadablePointer(c.pointer, c.size), c.expected);
    EXPECT_EQ(IsWritablePointer(c.pointer, c.size), c.expected);
  }
}

TEST(PointerProbeTest, CodeNeedsAPointer) {
  // A typed null, so the function pointer form is tested apart from the const void* one.
  void (*missing)() = nullptr;
  EXPECT_TRUE(IsCallablePointer(&SomeFunction));
  EXPECT_FALSE(IsCallablePointer(missing));
  EXPECT_FALSE(IsCallablePointer(static_cast<const void*>(nullptr)));
  EXPECT_TRUE(IsCallablePointer(reinterpret_cast<const void*>(&SomeFunction)));
}

}  // namespace
}  // namespace torven::platform
