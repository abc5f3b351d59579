// The own tiles: what a finger-vein tile's serialization gives by scenario
// and run result, the texts LogonUI shows after it, the emergency and
// lock-out tiles, field 7, pictures and bad arguments.
#include <gtest/gtest.h>

#include "logon/common/text/format_pattern.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/accounts.h"
#include "platform/com/task_memory.h"
#include "platform/lsa.h"
#include "platform/ui/picture.h"
#include "platform/ui/tile_pictures.h"
#include "tests/logon/tileprovider/tile_provider_fixture.h"

namespace torven {
namespace {

namespace lsa = platform::lsa;
using testing::kGinaKey;
using testing::kSuiteRoot;

using testing::kAccountRestriction;
using testing::kLogonFailure;
using testing::kPasswordExpired;
using testing::kPasswordMustChange;
using testing::kWrongPassword;

// Helpers that play LogonUI's part towards one tile: select it, unpack what it serialized, report
// the logon's result to it and listen to its field changes.
class TilesTest : public testing::TileProviderTest {
 protected:
  // The tile of mode `kind` among the own tiles (all modes enabled),
  // selected as LogonUI selects a tile before it submits it.
  com::ComPtr<com::ICredentialProviderCredential> ModeTile(std::int32_t kind) {
    // Tiles are fetched after a count, as LogonUI does. The mode number serves as the index only
    // while modes 0 to 2 are all enabled; with mode 1 off, mode 2 would sit at index 1.
    Count();
    auto tile = Tile(static_cast<com::DWORD>(kind));
    com::BOOL auto_logon = 0;
    EXPECT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
    return tile;
  }
  static lsa::KerbLogon Unpacked(const testing::OwnedSerialization& out) {
    lsa::KerbLogon logon;
    EXPECT_EQ(lsa::UnpackKerbLogon({out.serialization.rgbSerialization, out.serialization.cbSerialization}, &logon),
              lsa::STATUS_SUCCESS);
    return logon;
  }
  // ReportResult's text and icon.
  static std::pair<std::u16string, com::CREDENTIAL_PROVIDER_STATUS_ICON> Report(
      com::ICredentialProviderCredential& tile, com::LONG status, com::LONG substatus) {
    com::LPWSTR text = nullptr;
    com::CREDENTIAL_PROVIDER_STATUS_ICON icon = com::CPSI_NONE;
    EXPECT_EQ(tile.ReportResult(status, substatus, &text, &icon), com::S_OK);
    std::u16string shown = text != nullptr ? std::u16string(text) : u"<none>";
    com::CoTaskMemFree(text);
    return {shown, icon};
  }
  com::ComPtr<com::ICredentialProviderCredentialEvents> AdviseTile(com::ICredentialProviderCredential& tile,
                                                                   testing::TileEvents** events) {
    com::ComPtr<com::ICredentialProviderCredentialEvents> made;
    EXPECT_EQ(com::ComObject<testing::TileEvents>::Create(&made), com::S_OK);
    *events = static_cast<testing::TileEvents*>(made.get());
    EXPECT_EQ(tile.Advise(made.get()), com::S_OK);
    return made;
  }
  static std::u16string LogonTarget(std::u16string_view domain) {
    const logon::PatternArgument argument{domain};
    return logon::FormatPattern(Str(1110), {&argument, 1});
  }
};

TEST_F(TilesTest, UnlockByFingerPacksTheVerifiedAccountAtOnce) {
  ASSERT_EQ(SetUp(com::CPUS_UNLOCK_WORKSTATION), com::S_OK);
  auto tile = ModeTile(1);
  // Set to 1 beforehand so that the 0 afterwards is known to come from the tile: no finger was
  // noticed, so it must not ask for auto-logon.
  com::BOOL auto_logon = 1;
  ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
  EXPECT_EQ(auto_logon, 0);
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  ASSERT_EQ(out.hr, com::S_OK);
  ASSERT_EQ(out.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
  const lsa::KerbLogon logon = Unpacked(out);
  EXPECT_EQ(logon.message_type, lsa::KerbWorkstationUnlockLogon);
  // No name was typed. The account comes from the modality double's answer.
  EXPECT_EQ(logon.domain, u"CORP");
  EXPECT_EQ(logon.user, u"alice");
  ASSERT_EQ(modality_double_->calls.size(), 1u);
  EXPECT_EQ(modality_double_->calls[0].operation_type, 3);

  // Asked again, the tile answers finished without running again.
  testing::OwnedSerialization again;
  Serialize(*tile.get(), again);
  EXPECT_EQ(again.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
  EXPECT_EQ(modality_double_->calls.size(), 1u);
}

TEST_F(TilesTest, LogonByFingerHandsTheAccountToTheWrappedTile) {
  // Starts as 1 so that the 0 read after the run shows that a finger logon clears the mark.
  SetDword(kGinaKey, u"EMKEY_USED", 1);
  // The names differ from the verified CORP\alice in case only, so the tile must be matched
  // without regard to case. The list puts that account at index 1, between another user and the
  // tile with no name.
  MakeProvider({u"bob", u"corp\\ALICE", u""});
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(1);
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  ASSERT_EQ(out.hr, com::S_OK);
  // At logon the finger tile returns no credential itself. It passes the account to the provider,
  // which sends one notice, and LogonUI's next count then finds the wrapped tile with auto-logon
  // set. At unlock the same run packs a credential at once.
  EXPECT_EQ(out.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  EXPECT_EQ(out.serialization.rgbSerialization, nullptr);
  EXPECT_EQ(Dword(kGinaKey, u"EMKEY_USED"), 0u);
  EXPECT_EQ(provider_events_->changes(), 1);
  EXPECT_TRUE(impl_->credentials_handed());

  const testing::CredentialCount count = Count();
  // The number alone proves little, as there are three own tiles and three wrapped ones. The
  // default index and the auto-logon flag show that these are the wrapped tiles.
  EXPECT_EQ(count.count, 3u);
  EXPECT_EQ(count.default_index, 1u);  // the account's own tile, before the other-user tile
  EXPECT_EQ(count.auto_logon, 1);
  // The password goes into field 3 of the matching tile, and the other user's tile must stay
  // untouched.
  EXPECT_EQ(password_provider_->tiles[1]->fields[3], u"secret");
  EXPECT_EQ(password_provider_->tiles[0]->fields[3], u"");

  // The finger tile itself stays unfinished until selected again.
  testing::OwnedSerialization again;
  Serialize(*tile.get(), again);
  EXPECT_EQ(again.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  EXPECT_EQ(modality_double_->calls.size(), 1u);
}

TEST_F(TilesTest, FailedRunIsAnEmptyLogonWhoseRefusalShowsTheRunsText) {
  modality_double_->matched = false;
  ASSERT_EQ(SetUp(com::CPUS_UNLOCK_WORKSTATION), com::S_OK);
  auto tile = ModeTile(0);
  testing::TileEvents* events = nullptr;
  const auto sink = AdviseTile(*tile.get(), &events);
  // The tile of mode 0 verifies the account named in field 4, so a name is needed before it is
  // submitted.
  ASSERT_EQ(tile->SetStringValue(4, u"CORP\\alice"), com::S_OK);
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  ASSERT_EQ(out.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
  const lsa::KerbLogon logon = Unpacked(out);
  // The typed CORP\alice must not reach the packed logon after a failed run. An empty account is
  // sent instead, which the check below shows is refused, and that refusal gives the tile its
  // chance to show the run's text.
  EXPECT_EQ(logon.domain, u"");
  EXPECT_EQ(logon.user, u"");
  EXPECT_EQ(lsa::CheckPassword(logon.domain, logon.user, u"").status, lsa::STATUS_LOGON_FAILURE);

  const auto [text, icon] = Report(*tile.get(), kLogonFailure, kWrongPassword);
  // The text of the failed run takes precedence over one for the reported wrong password.
  EXPECT_EQ(text, Str(65282));
  EXPECT_EQ(icon, com::CPSI_ERROR);
  // The password field was empty: LogonUI is not told to clear it.
  EXPECT_FALSE(events->strings.contains(5));
  EXPECT_EQ(Report(*tile.get(), 0, 0).first, u"<none>");  // success shows nothing

  // With a text in it, a refusal has LogonUI show it empty.
  ASSERT_EQ(tile->SetStringValue(5, u"typed"), com::S_OK);
  // The run's text is still there after the earlier refusal and the success reported in between,
  // as no new run or selection has replaced it.
  EXPECT_EQ(Report(*tile.get(), kLogonFailure, kWrongPassword).first, Str(65282));
  // Asserted first, because operator[] on the next line would itself add an empty entry for a
  // field that was never told.
  ASSERT_TRUE(events->strings.contains(5));
  EXPECT_EQ(events->strings[5], u"");
}

TEST_F(TilesTest, CancelledRunReturnsToTheOwnTilesQuietly) {
  // S_FALSE is a success code to FAILED(), so the provider has to tell it apart from a completed
  // run to see the cancellation.
  modality_double_->call_result = com::S_FALSE;
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(1);
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  EXPECT_EQ(out.hr, com::S_OK);
  EXPECT_EQ(out.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  // The single notice makes LogonUI count again, and that count finds the three own tiles rather
  // than a failed logon to report.
  EXPECT_EQ(provider_events_->changes(), 1);
  EXPECT_EQ(impl_->tile_mode(), TileMode::Normal);
  EXPECT_EQ(Count().count, 3u);
}

TEST_F(TilesTest, LockOutShowsTheLockTileUntilItIsSubmitted) {
  // With a threshold of 3, three failed runs are allowed and each still ends as an empty logon.
  // The fourth submission meets the lock instead of the modality provider, so the double has seen
  // 3 calls, not 4.
  SetDword(kGinaKey, u"LOCK_THRESHOLD", 3);
  modality_double_->matched = false;
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(1);
  for (int i = 0; i < 3; ++i) {
    com::BOOL auto_logon = 0;
    // The tile is selected anew in each round, because a submitted tile repeats its answer without
    // a run until it is selected again, and the failures would not add up.
    ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
    testing::OwnedSerialization out;
    Serialize(*tile.get(), out);
    ASSERT_EQ(out.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
  }
  com::BOOL auto_logon = 0;
  ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
  testing::OwnedSerialization locked;
  Serialize(*tile.get(), locked);
  EXPECT_EQ(locked.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  EXPECT_EQ(impl_->tile_mode(), TileMode::Locked);
  EXPECT_EQ(modality_double_->calls.size(), 3u);

  ASSERT_EQ(Count().count, 1u);
  // The lock tile exists only in the Locked mode's count, so it is fetched after that count and
  // not before.
  auto lock = Tile(0);
  EXPECT_EQ(StringOf(*lock.get(), 1), Str(1108));
  EXPECT_EQ(StringOf(*lock.get(), 2), Str(1209));
  testing::OwnedSerialization submitted;
  Serialize(*lock.get(), submitted);
  EXPECT_EQ(submitted.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  // Submitting the lock tile runs nothing and packs nothing; it only leads back to the own tiles.
  EXPECT_EQ(impl_->tile_mode(), TileMode::Normal);
}

TEST_F(TilesTest, ExpiredPasswordAtUnlockShowsString601) {
  ASSERT_EQ(SetUp(com::CPUS_UNLOCK_WORKSTATION), com::S_OK);
  auto tile = ModeTile(1);
  // No run came before, so the text rests on the status alone. An account restriction needs the
  // expired-password substatus to give string 601, while the must-change status gives it with
  // substatus 0.
  EXPECT_EQ(Report(*tile.get(), kAccountRestriction, kPasswordExpired).first, Str(601));
  EXPECT_EQ(Report(*tile.get(), kPasswordMustChange, 0).first, Str(601));
  EXPECT_EQ(Report(*tile.get(), kPasswordMustChange, 0).second, com::CPSI_ERROR);
}

TEST_F(TilesTest, FingerSeenByTheWatcherAsksForAutoLogonOnce) {
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  // Called directly in place of the watcher, so the notice has been counted by the time the next
  // line reads it.
  impl_->NotifyFingerDetected();
  EXPECT_EQ(provider_events_->changes(), 1);
  Count();
  // ModeTile is not used here, because it selects the tile and would use up the one auto-logon
  // request that this test looks for.
  auto tile = Tile(1);
  com::BOOL auto_logon = 0;
  ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
  EXPECT_EQ(auto_logon, 1);
  // The finger's request is spent by the first selection. If it lasted, LogonUI would submit the
  // tile by itself each time it was selected.
  ASSERT_EQ(tile->SetSelected(&auto_logon), com::S_OK);
  EXPECT_EQ(auto_logon, 0);
  EXPECT_EQ(impl_->screen()->GetMode(), 1);
  ASSERT_EQ(tile->SetDeselected(), com::S_OK);
  // The screen's mode follows the selection: 1 while this tile is selected, and -1 once no tile
  // is.
  EXPECT_EQ(impl_->screen()->GetMode(), -1);
}

TEST_F(TilesTest, TypedNameMovesTheLogonTargetOnADomainComputer) {
  // The computer joins the domain before the provider is set up, so the tile already names CORP as
  // its target when it is first read.
  ASSERT_TRUE(platform::SetPrimaryDomain(platform::PrimaryDomain{u"CORP", u"corp.example", u"S-1-5-21-1"}).ok());
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(0);
  EXPECT_EQ(StringOf(*tile.get(), 7), LogonTarget(u"CORP"));
  EXPECT_EQ(StringOf(*tile.get(), 8), Str(1111));
  testing::TileEvents* events = nullptr;
  const auto sink = AdviseTile(*tile.get(), &events);
  ASSERT_EQ(tile->SetStringValue(4, u"OTHER\\bob"), com::S_OK);
  EXPECT_EQ(events->strings[7], LogonTarget(u"OTHER"));
  ASSERT_EQ(tile->SetStringValue(4, u"bob"), com::S_OK);
  // Dropping the domain part must take the target back to the primary domain; otherwise OTHER
  // would stay on show for a name that is verified in CORP.
  EXPECT_EQ(events->strings[7], LogonTarget(u"CORP"));

  // A bare name verifies in the primary domain.
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  ASSERT_EQ(modality_double_->calls.size(), 1u);
  EXPECT_EQ(modality_double_->calls[0].group, u"CORP");
  EXPECT_EQ(modality_double_->calls[0].name, u"bob");
}

TEST_F(TilesTest, WorkgroupComputerVerifiesBareNamesAsItsOwnAccounts) {
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(0);
  // Without a primary domain the target text stays empty, and typing a bare name must not send
  // LogonUI a new one either.
  EXPECT_EQ(StringOf(*tile.get(), 7), u"");
  testing::TileEvents* events = nullptr;
  const auto sink = AdviseTile(*tile.get(), &events);
  ASSERT_EQ(tile->SetStringValue(4, u"bob"), com::S_OK);
  EXPECT_FALSE(events->strings.contains(7));
  testing::OwnedSerialization out;
  Serialize(*tile.get(), out);
  ASSERT_EQ(modality_double_->calls.size(), 1u);
  // HOST7 is the computer name the fixture stored, so a bare name here means a local account.
  EXPECT_EQ(modality_double_->calls[0].group, u"HOST7");
}

TEST_F(TilesTest, PictureFallsBackToTheTilesBitmap) {
  // The path names a file that was never written, so the stored picture cannot be loaded and the
  // tile has to use its own drawing.
  SetText(kGinaKey, u"TILE_1", (root() / "missing.png").u16string());
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(1);
  com::HBITMAP bitmap = nullptr;
  ASSERT_EQ(tile->GetBitmapValue(0, &bitmap), com::S_OK);
  ASSERT_NE(bitmap, nullptr);
  const platform::ui::Picture expected =
      platform::ui::PictureFromBitmap(platform::ui::TilePictureDrawings().at(platform::ui::kTileBitmapFinger)());
  EXPECT_EQ(bitmap->width, 128);
  // The size alone could fit other pictures, so the pixels are compared with the finger drawing
  // rendered anew.
  EXPECT_EQ(bitmap->rgb, expected.rgb);
  // GetBitmapValue leaves the bitmap to the caller. It is deleted after its last use and before
  // the variable is passed in again.
  platform::ui::DeleteObject(bitmap);
  EXPECT_EQ(tile->GetBitmapValue(1, &bitmap), com::E_INVALIDARG);
}

TEST_F(TilesTest, FieldsAboveTwelveAndNullOutputsAreRefused) {
  ASSERT_EQ(SetUp(com::CPUS_LOGON), com::S_OK);
  auto tile = ModeTile(0);
  com::CREDENTIAL_PROVIDER_FIELD_STATE state{};
  com::CREDENTIAL_PROVIDER_FIELD_INTERACTIVE_STATE interactive{};
  com::LPWSTR text = nullptr;
  com::DWORD adjacent = 0;
  EXPECT_EQ(tile->GetFieldState(13, &state, &interactive), com::E_INVALIDARG);
  EXPECT_EQ(tile->GetFieldState(4, nullptr, &interactive), com::E_INVALIDARG);
  EXPECT_EQ(tile->GetStringValue(13, &text), com::E_INVALIDARG);
  EXPECT_EQ(tile->GetStringValue(4, nullptr), com::E_INVALIDARG);
  EXPECT_EQ(tile->SetStringValue(13, u"x"), com::E_INVALIDARG);
  EXPECT_EQ(tile->SetStringValue(1, u"x"), com::E_INVALIDARG);  // a caption is not typed into
  // Field 6 is the submit button; an existing field of another kind is refused just like one out
  // of range.
  EXPECT_EQ(tile->GetSubmitButtonValue(5, &adjacent), com::E_INVALIDARG);
  EXPECT_EQ(tile->GetCheckboxValue(4, nullptr, nullptr), com::E_NOTIMPL);

  // Submit neighbours and the group field by kind.
  const std::pair<std::int32_t, com::DWORD> neighbours[] = {{0, 4}, {1, 2}, {2, 5}};
  // The submit button sits beside the last thing the person deals with in each tile: field 4 for
  // mode 0, field 2 for mode 1 and field 5 for mode 2.
  for (const auto& [kind, field] : neighbours) {
    ASSERT_EQ(ModeTile(kind)->GetSubmitButtonValue(6, &adjacent), com::S_OK);
    EXPECT_EQ(adjacent, field) << kind;
  }
  ASSERT_EQ(ModeTile(1)->GetFieldState(9, &state, &interactive), com::S_OK);
  EXPECT_EQ(state, com::CPFS_HIDDEN);
  ASSERT_EQ(ModeTile(0)->GetFieldState(4, &state, &interactive), com::S_OK);
  EXPECT_EQ(interactive, com::CPFIS_FOCUSED);
}

// Starts each test on the emergency tile, with the three modes enabled and the logon scenario set.
class EmergencyTileTest : public TilesTest {
 protected:
  void SetUp() override {
    TilesTest::SetUp();
    SetText(kSuiteRoot, u"GUID", u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
    SetText(kSuiteRoot, u"EMKEY", u"e834a048af44219b7667d8922746d2ac4cec68c7");  // "emergency"
    // The override above hides the overload that takes a scenario, so the call has to name the
    // base class.
    ASSERT_EQ(TilesTest::SetUp(com::CPUS_LOGON), com::S_OK);
    Count();
    // Enters the mode without the hot key, so there is no notice from another thread to wait for.
    // The count that follows must be the first one after it, as a second would go back to the own
    // tiles.
    impl_->ShowEmergencyTile();
    ASSERT_EQ(Count().count, 1u);
    tile_ = Tile(0);
  }
  com::ComPtr<com::ICredentialProviderCredential> tile_;
};

TEST_F(EmergencyTileTest, EmptyKeyGoesBackAndAWrongOneFailsWithItsText) {
  testing::OwnedSerialization empty;
  Serialize(*tile_.get(), empty);
  EXPECT_EQ(empty.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  // The mode is Normal again, yet tile_ is still held and keeps answering, so the wrong key below
  // can be tried on the same tile without showing it anew.
  EXPECT_EQ(impl_->tile_mode(), TileMode::Normal);

  ASSERT_EQ(tile_->SetStringValue(5, u"wrong"), com::S_OK);
  testing::OwnedSerialization wrong;
  Serialize(*tile_.get(), wrong);
  ASSERT_EQ(wrong.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
  // A wrong key is treated like a failed finger run: an empty logon is packed for LogonUI to have
  // refused, and the refusal then shows string 61441.
  EXPECT_EQ(Unpacked(wrong).user, u"");
  EXPECT_EQ(Report(*tile_.get(), kLogonFailure, 0).first, Str(61441));
  testing::OwnedSerialization repeated;  // until selected again
  Serialize(*tile_.get(), repeated);
  EXPECT_EQ(repeated.response, com::CPGSR_RETURN_CREDENTIAL_FINISHED);
}

TEST_F(EmergencyTileTest, RightKeyOpensThePasswordTilesAndMarksTheSession) {
  ASSERT_EQ(tile_->SetStringValue(5, u"emergency"), com::S_OK);
  testing::OwnedSerialization out;
  Serialize(*tile_.get(), out);
  // The right key logs nobody on. It returns no credential and only switches the provider to the
  // wrapped password tiles.
  EXPECT_EQ(out.response, com::CPGSR_NO_CREDENTIAL_NOT_FINISHED);
  EXPECT_EQ(impl_->tile_mode(), TileMode::WrappedPassword);
  // This mark lasts beyond the tile: the provider's filter reads it at a later local unlock and
  // then offers the other providers.
  EXPECT_EQ(Dword(kGinaKey, u"EMKEY_USED"), 1u);
  const testing::CredentialCount count = Count();
  EXPECT_EQ(count.count, 3u);
  EXPECT_EQ(count.auto_logon, 0);  // nothing handed: the person types a password
}

}  // namespace
}  // namespace torven
