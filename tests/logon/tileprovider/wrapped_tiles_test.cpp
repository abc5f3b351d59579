// The wrapped Windows password tiles: which one takes a finger-verified
// account, what a refused or expired logon does next, and the password
// change told to the modality provider.
#include <gtest/gtest.h>

#include "logon/tileprovider/cred_wrap_pwd.h"
#include "platform/com/task_memory.h"
#include "platform/event_log.h"
#include "platform/lsa.h"
#include "platform/text.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"
#include "tests/modalhub/modality_provider/component_doubles.h"

namespace torven {
namespace {

using testing::kGinaKey;

using testing::kAccountRestriction;
using testing::kLogonFailure;
using testing::kPasswordExpired;
// The resource test below puts this id where a wrapped tile's user name belongs and expects the
// text of string 1101 back.
constexpr std::uintptr_t kUserNameLabelId = 1101;

// The doubled password provider keeps, for tile i, the fields set on it, how often it was
// serialized and which results reached it, so a test can tell the wrapped tile's part from the
// wrapping tile's.
class WrappedTilesTest : public testing::TileProviderTest {
 protected:
  // The wrapped tiles shown after `domain\user` was verified at logon.
  testing::CredentialCount Hand(std::u16string_view domain, std::u16string_view user) {
    // The password is the same for every account, so finding it in field 3 of a wrapped tile shows
    // that this tile took the account.
    impl_->HandCredentials(domain, user, u"secret");
    return Count();
  }
};

// Each row builds a provider over the named tiles, hands it one account and looks for the single
// tile that may hold the password. Tile names are compared as a full account: a bare name counts
// only for this computer's own domain, and a namesake from another domain is passed over. A tile
// with an empty name takes an account no named tile matches.
TEST_F(WrappedTilesTest, HandedAccountGoesToItsOwnTileOrTheOtherUserTile) {
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::u16string domain;
    std::u16string user;
    // No value means that every tile must be left without the password.
    std::optional<com::DWORD> chosen;
    std::u16string name_after;  // field 2 of the chosen tile
  };
  const Case cases[] = {
      {"dotted domain", {u"", u"bob"}, u"corp.example", u"alice", 0, u"alice@corp.example"},
      {"domain without a dot", {u""}, u"CORP", u"alice", 0, u"CORP\\alice"},
      {"empty domain", {u""}, u"", u"alice", 0, u""},
      {"domain and user, any case", {u"bob", u"corp\\ALICE"}, u"CORP", u"alice", 1, u"corp\\ALICE"},
      {"principal name", {u"alice@corp.example"}, u"corp.example", u"alice", 0, u"alice@corp.example"},
      {"other domain's namesake", {u"OTHER\\alice"}, u"CORP", u"alice", std::nullopt, u""},
      {"bare name of this computer", {u"bob", u"alice"}, u"host7", u"alice", 1, u"alice"},
      {"bare name, another domain", {u"alice"}, u"CORP", u"alice", std::nullopt, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows must not inherit anything: set-up kept for the process is forgotten and the old
    // provider released before the next one is made over other tile names.
    LogonTileProvider::ForgetProcessSetUp();
    provider_.Reset();
    MakeProvider(c.names);
    ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
    const testing::CredentialCount count = Hand(c.domain, c.user);
    EXPECT_EQ(count.count, c.names.size());
    EXPECT_EQ(count.auto_logon, 1);
    // The default index is 0 both when tile 0 was chosen and when none was, so it cannot tell
    // these apart; the password check in the loop does.
    EXPECT_EQ(count.default_index, c.chosen.value_or(0));
    for (com::DWORD index = 0; index < c.names.size(); ++index) {
      const auto& fields = password_provider_->tiles[index]->fields;
      // An index never equals an empty optional, so in the rows without a chosen tile this is
      // false throughout and the password must be absent everywhere.
      const bool chosen = c.chosen == index;
      EXPECT_EQ(fields.contains(3) && fields.at(3) == u"secret", chosen) << index;
      if (chosen) {
        EXPECT_EQ(fields.at(2), c.name_after);
      }
    }
    if (!c.chosen) {
      // No tile took it: the default tile's logon is empty and fails.
      testing::OwnedSerialization out;
      Serialize(*Tile(0).get(), out);
      ASSERT_EQ(out.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
      platform::lsa::KerbLogon logon;
      ASSERT_EQ(platform::lsa::UnpackKerbLogon({out.serialization.rgbSerialization, out.serialization.cbSerialization},
                                               &logon),
                platform::lsa::STATUS_SUCCESS);
      EXPECT_EQ(logon.user, u"");
      // The wrapped tile was not asked for its logon, so the empty user name came from the
      // wrapping tile itself.
      EXPECT_EQ(password_provider_->tiles[0]->serializations, 0);
    }
  }
}

// Windows lets a small integer stand where a string pointer is expected, and following 1101 as a
// pointer would read an invalid address. A local account with the bare name alice would otherwise
// match, as the host7 row of the table shows, so the missing password is due to the id alone.
TEST_F(WrappedTilesTest, NameGivenAsAResourceIdIsNeverReadAsText) {
  MakeProvider({u"alice"});
  password_provider_->tiles[0]->name_resource_id = kUserNameLabelId;
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  const testing::CredentialCount count = Hand(u"HOST7", u"alice");
  EXPECT_EQ(count.default_index, 0u);
  EXPECT_FALSE(password_provider_->tiles[0]->fields.contains(3));  // "ユーザー名" is not alice
  // Read through the wrapper, the id is turned into the text of that string resource.
  EXPECT_EQ(ReadWrappedField(*password_provider_->tiles[0].get(), 2).view(), Str(1101));
}

// A refused handed logon: the handed account is wiped as the result comes,
// and the tile's next selection goes back to the finger-vein tiles.
TEST_F(WrappedTilesTest, RefusedHandedLogonReturnsToTheOwnTiles) {
  MakeProvider({u"CORP\\alice"});
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  Hand(u"CORP", u"alice");
  auto tile = Tile(0);
  testing::OwnedSerialization submitted;
  Serialize(*tile.get(), submitted);
  EXPECT_EQ(password_provider_->tiles[0]->serializations, 1);  // the wrapped tile logs on itself
  // Serializing does not use the handed account up; it is kept until the result of the logon is
  // known.
  EXPECT_TRUE(impl_->credentials_handed());

  com::LPWSTR text = nullptr;
  com::CREDENTIAL_PROVIDER_STATUS_ICON icon{};
  ASSERT_EQ(tile->ReportResult(kLogonFailure, 0, &text, &icon), com::S_OK);
  // The wrapped tile still gets the result, although the wrapping tile acts on it as well.
  EXPECT_EQ(password_provider_->tiles[0]->results, std::vector<com::LONG>{kLogonFailure});
  EXPECT_FALSE(impl_->credentials_handed());

  com::BOOL auto_logon = 0;
  ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
  // Auto-logon makes LogonUI ask for a serialization at once, and that call is where the switch
  // back to the tiles of normal mode happens.
  EXPECT_EQ(auto_logon, 1);
  testing::OwnedSerialization back;
  Serialize(*tile.get(), back);
  EXPECT_EQ(back.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  EXPECT_EQ(impl_->tile_mode(), TileMode::Normal);
  // The count is still 1, so the second request was answered without asking the wrapped tile for a
  // logon.
  EXPECT_EQ(password_provider_->tiles[0]->serializations, 1);

  // Handed again, the same tile finds the account it gets anew.
  Hand(u"CORP", u"alice");
  EXPECT_EQ(password_provider_->tiles[0]->fields[3], u"secret");
}

TEST_F(WrappedTilesTest, PasswordChangedAfterExpiryIsToldToTheModalityProvider) {
  ASSERT_EQ(testing::RegisterComponentDoubles(testing::ModalityComponentDoublesPath().c_str()), com::S_OK);
  // The modality provider is found by the class name in this value, so both the registration above
  // and the setting must be in place before the provider is set up.
  SetText(kGinaKey, u"PROVIDER", u"Torven.ModalityProviderDouble");
  MakeProvider({u"CORP\\alice"});
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  Hand(u"CORP", u"alice");
  auto tile = Tile(0);
  com::LPWSTR text = nullptr;
  com::CREDENTIAL_PROVIDER_STATUS_ICON icon{};
  ASSERT_EQ(tile->ReportResult(kAccountRestriction, kPasswordExpired, &text, &icon), com::S_OK);
  // Expiry alone writes nothing; the event belongs to a change that succeeded.
  EXPECT_TRUE(platform::ReadEvents("Torven CredProv")->empty());

  auto& fields = password_provider_->tiles[0]->fields;
  // These stand for what the user types in the change that follows expiry: the old password in
  // field 3 and the new one in field 4. The next result, 0, then means that the change went
  // through.
  fields[3] = u"secret";
  fields[4] = u"fresher";
  ASSERT_EQ(tile->ReportResult(0, 0, &text, &icon), com::S_OK);
  const auto events = platform::ReadEvents("Torven CredProv");
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].event_id, 0x40000000u);
  // A reverse search limited to position 0 is a test for the beginning, so text after message 507
  // is left open.
  EXPECT_EQ((*events)[0].strings[0].rfind(platform::text::Utf16ToUtf8Lossy(Str(507)), 0), 0u);
}

// Events of the wrapped tile reach LogonUI as the wrapping tile's own.
TEST_F(WrappedTilesTest, WrappedTileEventsNameTheWrappingTile) {
  MakeProvider({u"bob"});
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  impl_->ShowWrappedPasswordTiles();
  ASSERT_EQ(Count().count, 1u);
  auto tile = Tile(0);
  com::ComPtr<com::ICredentialProviderCredentialEvents> sink;
  ASSERT_EQ(com::ComObject<testing::TileEvents>::Create(&sink), com::S_OK);
  auto* events = static_cast<testing::TileEvents*>(sink.get());
  ASSERT_EQ(tile->Advise(sink.get()), com::S_OK);
  // This is the sink the wrapped tile was given, an object of the wrapper's and not the one passed
  // to Advise. The pointer keeps it alive for the calls after UnAdvise.
  auto wrapped_events = password_provider_->tiles[0]->events;
  ASSERT_TRUE(wrapped_events);
  EXPECT_EQ(wrapped_events->QueryInterface(com::ICredentialProviderCredentialEvents::kIid, nullptr),
            com::E_INVALIDARG);
  EXPECT_EQ(wrapped_events->SetFieldString(password_provider_->tiles[0].get(), 3, u"x"), com::S_OK);
  // The wrapped tile named itself in the call, but LogonUI knows only the wrapping tile and must
  // be given that one.
  EXPECT_EQ(events->last_tile, tile.get());
  EXPECT_EQ(events->strings[3], u"x");

  ASSERT_EQ(tile->UnAdvise(), com::S_OK);
  // A wrapped tile may hold on to its sink after UnAdvise, so a late event has to fail and not
  // reach LogonUI.
  EXPECT_EQ(wrapped_events->SetFieldString(password_provider_->tiles[0].get(), 3, u"y"), com::E_FAIL);
}

}  // namespace
}  // namespace torven
