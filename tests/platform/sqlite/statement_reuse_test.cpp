// Each thread's connection keeps the statements it prepared for the next use
// of the same SQL; a kept statement must read as a fresh one: with the new
// call's names, and without the read snapshot of its last use (a value read
// leaves its query after the first row).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/registry.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::registry {
namespace {

class StatementReuseTest : public testing::MachineRootTest {};

TEST_F(StatementReuseTest, RepeatedReadsSeeEachValueAndWhatAnotherThreadCommittedBetweenThem) {
  auto key = Key::Create(Hive::kCurrentUser, "Software\\Reuse", Access::kAll);
  ASSERT_TRUE(key) << key.error();
  for (int round = 0; round < 5; ++round) {
    const std::string value = "round " + std::to_string(round);
    // Written on another thread, so through another connection.
    std::thread writer([&] {
      ASSERT_TRUE(key->SetString("first", value + " first"));
      ASSERT_TRUE(key->SetString("second", value + " second"));
    });
    writer.join();
    for (const char* name : {"first", "second"}) {
      Result<std::string> read = key->GetString(name);
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, value + " " + name);
    }
  }
}

}  // namespace
}  // namespace torven::platform::registry
