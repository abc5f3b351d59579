// The digest kept beside each copy of the user database: its value is
// pinned (digest files written today must check tomorrow), it follows the
// installation's key, and a write leaves each copy listed alone.
#include "common/userdb/db_digest.h"

#include <string_view>

#include "common/userdb/trv_db_file.h"
#include "tests/common/userdb/user_database_fixture.h"

namespace torven {
namespace {

using DbDigestTest = testing::UserDatabaseTest;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST_F(DbDigestTest, TheDigestIsAKeyedHashUnderTheInstallationsKey) {
  // HMAC-SHA-256 of "abc" under HMAC-SHA-256("torvenDB digest key") keyed
  // with the GUID's 16 bytes in memory order, computed outside this code.
  const userdb::Digest expected = {0x8b, 0xa5, 0x97, 0x69, 0x8e, 0x61, 0xb1, 0x21, 0x9c, 0xde, 0x0a,
                                   0xb1, 0x8f, 0x5a, 0xe3, 0x32, 0xc8, 0xb3, 0xcf, 0x08, 0x2d, 0x3b,
                                   0xc8, 0x75, 0xb9, 0x29, 0x47, 0xe7, 0x2e, 0x3f, 0x1a, 0x5e};
  userdb::Digest digest{};
  ASSERT_EQ(userdb::DigestOf(AsBytes("abc"), digest), 0u);
  EXPECT_EQ(digest, expected);

  testing::UserDatabaseSetup::SetGuid(u"{10112233-4455-6677-8899-AABBCCDDEEFF}");
  ASSERT_EQ(userdb::DigestOf(AsBytes("abc"), digest), 0u);
  EXPECT_NE(digest, expected);
}

TEST_F(DbDigestTest, AfterAWriteEachCopyIsListedAlone) {
  TrvDbRecord record = testing::MakeRecord(u"taro");
  ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u);
  ASSERT_EQ(TrvDbFile().AddRecord(&record), 0u);
  for (const auto& folder : {database().folder(), database().folder() / "backup"}) {
    userdb::Digest digest{};
    ASSERT_EQ(userdb::DigestOf(testing::ReadBytes(folder / "torvenDB.dat"), digest), 0u);
    EXPECT_EQ(testing::ReadBytes(folder / "torvenDB.mac"), std::vector<std::uint8_t>(digest.begin(), digest.end()));
    EXPECT_FALSE(std::filesystem::exists(folder / "torvenDB.temp"));
  }
}

}  // namespace
}  // namespace torven
