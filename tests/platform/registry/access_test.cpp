// Access: what a handle's access allows, who may write the machine hive, and
// the "every user may set values" flag.
#include <unistd.h>

#include "tests/platform/registry/registry_fixture.h"

namespace torven::platform::registry {
namespace {

using testing::RegistryTest;

// Each test first provisions keys while machine writes are allowed, then may drop that right to
// see what is still permitted.
class AccessTest : public RegistryTest {
 protected:
  // Makes `path` in the machine hive as a privileged writer, with a value.
  void Provision(std::string_view path, bool users_may_set) {
    // The override stays on after this returns, so a test remains privileged until it calls
    // BecomeUnprivileged.
    SetMachineWriteAllowedForTesting(true);
    auto key = Key::Create(Hive::kLocalMachine, path, Access::kAll);
    // A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key->SetDword("Existing", 1).ok());
    ASSERT_TRUE(key->SetUsersMaySetValues(users_may_set).ok());
  }

  // From here on the process may not write the machine hive.
  void BecomeUnprivileged() { SetMachineWriteAllowedForTesting(false); }
};

TEST_F(AccessTest, AHandleAllowsOnlyWhatItWasOpenedFor) {
  ASSERT_NO_FATAL_FAILURE(Provision("Handles", false));
  auto read_only = Key::Open(Hive::kLocalMachine, "Handles", Access::kRead);
  ASSERT_TRUE(read_only.ok());
  std::uint32_t value = 0;
  EXPECT_TRUE(read_only->GetDword("Existing", &value).ok());
  // The process may write the hive here, so this refusal comes from the handle's own access.
  EXPECT_EQ(read_only->SetDword("New", 1).error(), kErrorAccessDenied);
  EXPECT_EQ(read_only->DeleteValue("Existing").error(), kErrorAccessDenied);
  EXPECT_EQ(read_only->DeleteTree("").error(), kErrorAccessDenied);
  EXPECT_EQ(read_only->SetUsersMaySetValues(true).error(), kErrorAccessDenied);
  EXPECT_EQ(Key::Create(*read_only, "Sub", Access::kAll).error(), kErrorAccessDenied);
  // The empty subpath reopens the same key, this time with more access than the handle it starts
  // from.
  EXPECT_TRUE(Key::Open(*read_only, "", Access::kAll).ok()) << "opening needs no right on the parent";

  auto write_only = Key::Open(Hive::kLocalMachine, "Handles", Access::kWrite);
  ASSERT_TRUE(write_only.ok());
  EXPECT_TRUE(write_only->SetDword("New", 1).ok());
  // Write access doesn't include reading: fetching, enumerating and querying are all refused.
  EXPECT_EQ(write_only->GetDword("Existing", &value).error(), kErrorAccessDenied);
  char16_t name[8];
  std::uint32_t length = 8;
  EXPECT_EQ(write_only->EnumValue(0, name, &length, nullptr, nullptr, nullptr).error(), kErrorAccessDenied);
  EXPECT_EQ(write_only->QueryInfo().error(), kErrorAccessDenied);

  // Finds the value just set through the other handle, although this one was opened earlier.
  EXPECT_EQ(read_only->GetDword("New", &value).error(), kSuccess) << "both handles see one key";
}

TEST_F(AccessTest, WithoutTheRightToWriteTheMachineHiveOnlyReadingWorks) {
  ASSERT_NO_FATAL_FAILURE(Provision("Locked", false));
  BecomeUnprivileged();
  EXPECT_FALSE(MayWriteMachineHive());

  auto key = Key::Open(Hive::kLocalMachine, "Locked", Access::kRead);
  ASSERT_TRUE(key.ok());
  std::uint32_t value = 0;
  EXPECT_TRUE(key->GetDword("Existing", &value).ok());
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Locked", Access::kWrite).error(), kErrorAccessDenied);
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Locked", Access::kAll).error(), kErrorAccessDenied);
  // Making a new key counts as a write to the hive, even when only read access to it is asked for.
  EXPECT_EQ(Key::Create(Hive::kLocalMachine, "Locked\\New", Access::kRead).error(), kErrorAccessDenied);
  Disposition disposition{};
  EXPECT_TRUE(Key::Create(Hive::kLocalMachine, "Locked", Access::kRead, &disposition).ok())
      << "creating what exists only opens it";
  EXPECT_EQ(disposition, Disposition::kOpenedExisting);

  // The user's own hive stays writable.
  auto mine = Key::Create(Hive::kCurrentUser, "Software\\Mine", Access::kAll);
  ASSERT_TRUE(mine.ok());
  EXPECT_TRUE(mine->SetDword("v", 1).ok());
  EXPECT_TRUE(mine->DeleteTree("").ok());
}

TEST_F(AccessTest, TheDefaultRuleFollowsTheEffectiveUser) {
  // Removes the override, so the answer comes from the effective user: true for root, false for
  // others.
  SetMachineWriteAllowedForTesting(std::nullopt);
  EXPECT_EQ(MayWriteMachineHive(), geteuid() == 0);
  // Set to the opposite of the default, so the override is seen to win whether or not the tests
  // run as root.
  SetMachineWriteAllowedForTesting(geteuid() != 0);
  EXPECT_EQ(MayWriteMachineHive(), geteuid() != 0);
}

TEST_F(AccessTest, TheFlagLetsEveryUserSetAndDeleteValuesButNotChangeKeys) {
  ASSERT_NO_FATAL_FAILURE(Provision("Shared", true));
  // Created while still privileged, since a new key would be refused later. The flag is never set
  // on it.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Shared\\Child", Access::kRead).ok());
  BecomeUnprivileged();

  // The lower-case name finds "Shared", so key names ignore case. Full access is granted because
  // of the flag; the same request on an unflagged key is refused.
  auto key = Key::Open(Hive::kLocalMachine, "shared", Access::kAll);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_TRUE(*key->UsersMaySetValues());
  EXPECT_TRUE(key->SetString("UserValue", "x").ok());
  EXPECT_TRUE(key->DeleteValue("Existing").ok());

  // The handle was opened with kAll, yet the flag covers values only: creating or deleting keys
  // and changing the flag itself stay refused.
  EXPECT_EQ(Key::Create(*key, "New", Access::kAll).error(), kErrorAccessDenied);
  EXPECT_EQ(key->DeleteKey("Child").error(), kErrorAccessDenied);
  EXPECT_EQ(key->DeleteTree("").error(), kErrorAccessDenied);
  EXPECT_EQ(key->SetUsersMaySetValues(false).error(), kErrorAccessDenied);

  // The flag belongs to the key, not to its subkeys.
  EXPECT_EQ(Key::Open(*key, "Child", Access::kAll).error(), kErrorAccessDenied);
}

TEST_F(AccessTest, TheFlagPersistsAndCanBeTakenBack) {
  ASSERT_NO_FATAL_FAILURE(Provision("Revoked", true));
  // Reads the flag through a separate handle, showing that it is kept with the key and not with
  // the handle that set it.
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "Revoked", Access::kRead)->UsersMaySetValues().value());
  // Opened before the right is dropped, so the same handle can be tried again afterwards.
  auto key = Key::Open(Hive::kLocalMachine, "Revoked", Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetUsersMaySetValues(false).ok());

  BecomeUnprivileged();
  EXPECT_FALSE(*key->UsersMaySetValues());
  // The handle still has the access it was opened with, so the right to write must be checked on
  // each call and not just at opening.
  EXPECT_EQ(key->SetDword("v", 1).error(), kErrorAccessDenied) << "an open handle loses the right too";
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Revoked", Access::kWrite).error(), kErrorAccessDenied);
}

}  // namespace
}  // namespace torven::platform::registry
