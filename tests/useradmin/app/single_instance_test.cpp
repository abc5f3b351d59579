/*
 * Checks the access list that SingleInstanceMutexDescriptor builds: one allow entry for the SID it
 * is given, or an error when there is none. The tests read only the returned value and create no
 * mutex.
 */
#include "useradmin/TrvUserAdmin/single_instance.h"

#include <gtest/gtest.h>

namespace torven::testing {
namespace {

TEST(SingleInstanceMutexTest, ItsDescriptorGrantsTheRunningAccountAllAccessAndNobodyElse) {
  const auto account = platform::Sid::FromText(u"S-1-5-21-1004336348-1177238915-682003330-1001");
  ASSERT_TRUE(account);
  const auto descriptor = useradmin::SingleInstanceMutexDescriptor(account);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->acl_revision, 2);
  // The SID takes 8 fixed bytes plus 4 for each sub-authority, 8 + 5 * 4 = 28, so the whole list
  // is 44 bytes.
  EXPECT_EQ(descriptor->acl_size, 8u + 8u + 28u);  // header, entry, SID of five sub-authorities
  ASSERT_EQ(descriptor->dacl.size(), 1u);
  EXPECT_EQ(descriptor->dacl[0].type, platform::kAccessAllowedAceType);
  EXPECT_EQ(descriptor->dacl[0].mask, 0x001F0001u);
  EXPECT_EQ(descriptor->dacl[0].sid, "S-1-5-21-1004336348-1177238915-682003330-1001");
}

TEST(SingleInstanceMutexTest, WithoutTheAccountsSidNoEntryCanBeAdded) {
  const auto descriptor = useradmin::SingleInstanceMutexDescriptor(std::nullopt);
  ASSERT_FALSE(descriptor);
  EXPECT_EQ(descriptor.error(), 1337u);
}

}  // namespace
}  // namespace torven::testing
