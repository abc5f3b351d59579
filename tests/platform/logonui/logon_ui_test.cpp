/*
 * Drives LogonUI as a user would, by selecting a tile, typing into its fields and submitting, and
 * checks the outcome in three places: LogonUI's own state, the drawn window and the LSA. The first
 * fixture works with the Windows password provider alone. The second adds the fake provider and
 * sets its mode through an export before a submission, which lets a test hand over malformed
 * logons. Each test starts its own LogonUI after the accounts, sessions or registry keys it
 * depends on are in place.
 */
#include "platform/logonui/logon_ui.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/accounts.h"
#include "platform/com/creation.h"
#include "platform/guid.h"
#include "platform/logonui/script.h"
#include "platform/lsa.h"
#include "platform/module_loader.h"
#include "platform/password_provider.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/tile_pictures.h"
#include "tests/platform/logonui/logon_machine.h"

namespace torven::platform::logonui {
namespace {

using namespace com;
namespace pw = password_provider;

// A machine with alice and bert (password "right") and eric, whose password
// has expired; only the Windows password provider is registered.
class LogonUiTest : public testing::LogonMachineTest {
 protected:
  LogonUiTest() {
    AddLocalAccount(u"alice", u"right");
    AddLocalAccount(u"bert", u"right");
    AddLocalAccount(u"eric", u"right", kAccountPasswordExpired);
  }

  // Returns null on failure, since a function with a result cannot use ASSERT; callers therefore
  // check the pointer before using it.
  static std::unique_ptr<LogonUi> Start(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario) {
    auto logon_ui = LogonUi::Start(scenario);
    EXPECT_TRUE(logon_ui.ok());
    return logon_ui.ok() ? std::move(*logon_ui) : nullptr;
  }

  // Matches the whole title. Without a match it records a failure and returns 0, so the caller
  // goes on with the first tile in a test that has already failed.
  static std::size_t TileNamed(const LogonUi& logon_ui, std::u16string_view name) {
    for (std::size_t i = 0; i < logon_ui.tiles().size(); ++i) {
      const Field* title = logon_ui.tiles()[i].Find(pw::kFieldTitle);
      if (title != nullptr && title->text == name) return i;
    }
    ADD_FAILURE() << "no tile " << text::Utf16ToUtf8Lossy(name);
    return 0;
  }

  // A successful Submit says that the submission was carried through, not that the logon was
  // accepted: the expired and the wrong user's logons below pass through here too. What came of it
  // is read from last_submission() and finished().
  static void LogOn(LogonUi& logon_ui, std::u16string_view user, std::u16string_view password) {
    ASSERT_TRUE(logon_ui.Select(TileNamed(logon_ui, user)).ok());
    ASSERT_TRUE(logon_ui.Type(pw::kFieldPassword, password).ok());
    ASSERT_TRUE(logon_ui.Submit().ok());
  }

  // The screen as drawn.
  static ui::Rendering Screen(const LogonUi& logon_ui) {
    auto rendering = ui::RenderWindow(logon_ui.window());
    EXPECT_TRUE(rendering.ok());
    return rendering.ok() ? std::move(*rendering) : ui::Rendering{};
  }

  // The texts the screen shows, as drawn.
  static std::vector<std::u16string> ScreenTexts(const LogonUi& logon_ui) {
    std::vector<std::u16string> texts;
    // The loop binds to a member of the temporary rendering, which keeps the whole rendering alive
    // until the loop ends.
    for (const ui::RenderedItem& item : Screen(logon_ui).items) texts.push_back(item.text);
    return texts;
  }

  // The drawn controls of `class_name`.
  static std::vector<ui::RenderedItem> Drawn(const ui::Rendering& screen, std::u16string_view class_name) {
    // Returns copies in drawing order, so tests can compare positions by index; a pointer into the
    // result needs the result kept in a variable.
    std::vector<ui::RenderedItem> found;
    for (const ui::RenderedItem& item : screen.items) {
      if (item.class_name == class_name) found.push_back(item);
    }
    return found;
  }
};

bool AnyContains(const std::vector<std::u16string>& texts, std::u16string_view part) {
  return std::ranges::any_of(texts, [&](const std::u16string& text) { return text.find(part) != std::u16string::npos; });
}

TEST_F(LogonUiTest, PasswordLogonOpensTheSessionAndTheScreenNeverShowsThePassword) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  std::vector<std::u16string> titles;
  // Accounts come first and the tile for a typed name last.
  for (const Tile& tile : logon_ui->tiles()) titles.push_back(tile.Find(pw::kFieldTitle)->text);
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"alice", u"bert", u"eric", u"Other user"}));

  ASSERT_TRUE(logon_ui->Select(TileNamed(*logon_ui, u"alice")).ok());
  ASSERT_TRUE(logon_ui->Type(pw::kFieldPassword, u"right").ok());
  const ui::Rendering typed = Screen(*logon_ui);
  std::vector<std::u16string> fields;
  for (const ui::RenderedItem& field : Drawn(typed, ui::kEditClass)) fields.push_back(field.text);
  // One bullet for each of the five letters of "right", and one edit control in total, because a
  // named tile does not ask for the user name.
  EXPECT_EQ(fields, (std::vector<std::u16string>{u"\u25CF\u25CF\u25CF\u25CF\u25CF"}));
  // Searches the text of every drawn item, so a leak outside the edit control would be caught as
  // well.
  EXPECT_FALSE(AnyContains(ScreenTexts(*logon_ui), u"right"));
  EXPECT_TRUE(std::ranges::any_of(typed.items, [](const ui::RenderedItem& item) {
    return item.image_width == ui::kTilePictureSide && item.image_height == ui::kTilePictureSide;
  })) << "the tile's picture";

  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_TRUE(logon_ui->finished());
  EXPECT_EQ(logon_ui->last_submission()->status, lsa::STATUS_SUCCESS);
  EXPECT_EQ(logon_ui->status_text(), u"Welcome.");
  // Asks the LSA rather than LogonUI, which proves that a session was really opened.
  const auto session = lsa::QueryLogonSession(CurrentSessionId());
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user, u"alice");
  // After a finished logon a further Submit fails instead of logging on again.
  EXPECT_EQ(logon_ui->Submit().error(), 1168u) << "one logon per LogonUI";
}

TEST_F(LogonUiTest, TheScreenShowsEveryTilesPictureAndNameThenTheSelectedTilesFieldsWithTheOthersAsButtons) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  const std::vector<std::u16string> names{u"alice", u"bert", u"eric", u"Other user"};
  // Nothing is selected at the start, so the screen is the row of four tiles, each with a picture.
  ASSERT_FALSE(logon_ui->selected());
  const ui::Rendering row = Screen(*logon_ui);
  for (const std::u16string& name : names) EXPECT_TRUE(AnyContains(ScreenTexts(*logon_ui), name));
  EXPECT_EQ(std::ranges::count_if(row.items, [](const ui::RenderedItem& item) { return item.image_width > 0; }), 4);

  ASSERT_TRUE(logon_ui->Select(TileNamed(*logon_ui, u"Other user")).ok());
  const ui::Rendering screen = Screen(*logon_ui);
  const std::vector<ui::RenderedItem> fields = Drawn(screen, ui::kEditClass);
  ASSERT_EQ(fields.size(), 2u) << "the user name and the password";
  // The lower edge of the first field lies above the upper edge of the second: the name stands
  // over the password.
  EXPECT_LT(fields[0].rect.bottom, fields[1].rect.top);
  std::vector<std::u16string> buttons;
  const ui::RenderedItem* arrow = nullptr;
  // Kept in a variable because `arrow` points into it after the loop.
  const std::vector<ui::RenderedItem> drawn_buttons = Drawn(screen, ui::kButtonClass);
  for (const ui::RenderedItem& button : drawn_buttons) {
    buttons.push_back(button.text);
    if (button.text == u"\u2192") arrow = &button;
  }
  // The arrow is drawn first, then the tiles that are not selected; "Other user" is missing
  // because it is the selected one.
  EXPECT_EQ(buttons, (std::vector<std::u16string>{u"\u2192", u"alice", u"bert", u"eric"}));
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->rect.top, fields[1].rect.top) << "the submit arrow beside the password field";
  // Edges may touch but not overlap.
  EXPECT_GE(arrow->rect.left, fields[1].rect.right);
  // Catches characters drawn without a glyph, the arrow among them.
  for (const ui::RenderedItem& item : screen.items) EXPECT_EQ(item.unknown_glyphs, 0);
}

TEST_F(LogonUiTest, OtherUserTileTakesATypedNameAndAWrongPasswordShowsTheTilesText) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  ASSERT_TRUE(logon_ui->Select(TileNamed(*logon_ui, u"Other user")).ok());
  // The prefix ".\" names this computer, so the typed name means the local account bert.
  ASSERT_TRUE(logon_ui->Type(pw::kFieldUserName, u".\\bert").ok());
  ASSERT_TRUE(logon_ui->Type(pw::kFieldPassword, u"wrong").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_FALSE(logon_ui->finished());
  EXPECT_EQ(logon_ui->last_submission()->status, lsa::STATUS_LOGON_FAILURE);
  EXPECT_EQ(logon_ui->status_text(), u"The user name or password is incorrect.");
  EXPECT_EQ(logon_ui->status_icon(), CPSI_ERROR);
  // The password is emptied but the typed name stays, which is why the second attempt below types
  // a password and nothing else.
  EXPECT_EQ(logon_ui->tiles()[*logon_ui->selected()].Find(pw::kFieldPassword)->text, u"") << "cleared by the tile";
  const ui::Rendering refused = Screen(*logon_ui);
  EXPECT_TRUE(std::ranges::any_of(refused.items, [](const ui::RenderedItem& item) {
    return item.text == u"The user name or password is incorrect.";
  }));
  // Recognises the icon by its width of 32, which separates it from the tile's picture.
  EXPECT_TRUE(std::ranges::any_of(refused.items, [](const ui::RenderedItem& item) { return item.image_width == 32; }))
      << "beside its error icon";

  ASSERT_TRUE(logon_ui->Type(pw::kFieldPassword, u"right").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_TRUE(logon_ui->finished());
}

// Goes through three submissions: the expired password, a mismatched pair and a matching pair. The
// old password is typed once, in the first, and the later ones still work with it.
TEST_F(LogonUiTest, ExpiredPasswordTurnsTheTileToAChangeThatLogsOnWithTheNewPassword) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  LogOn(*logon_ui, u"eric", u"right");
  // The reason for the refusal is in the substatus, so that is the value to compare here.
  EXPECT_EQ(logon_ui->last_submission()->substatus, lsa::STATUS_PASSWORD_EXPIRED);
  EXPECT_EQ(logon_ui->status_icon(), CPSI_WARNING);
  const Tile& tile = logon_ui->tiles()[*logon_ui->selected()];
  // The two fields for the new password become visible through the tile's answer; the test does
  // not select the tile again.
  EXPECT_EQ(tile.Find(pw::kFieldNewPassword)->state, CPFS_DISPLAY_IN_SELECTED_TILE);
  EXPECT_EQ(tile.Find(pw::kFieldConfirmPassword)->state, CPFS_DISPLAY_IN_SELECTED_TILE);

  ASSERT_TRUE(logon_ui->Type(pw::kFieldNewPassword, u"fresh").ok());
  // Differs from "fresh" by one character, enough for the tile to refuse the pair. Retyping the
  // confirmation alone then repairs it.
  ASSERT_TRUE(logon_ui->Type(pw::kFieldConfirmPassword, u"fresh?").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_EQ(logon_ui->status_text(), u"The new passwords do not match.");

  ASSERT_TRUE(logon_ui->Type(pw::kFieldConfirmPassword, u"fresh").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_TRUE(logon_ui->finished());
  EXPECT_EQ(logon_ui->status_text(), u"Your password has been changed.");
  // Checks the stored password directly, so the success text alone is not taken as proof.
  EXPECT_EQ(lsa::CheckPassword(u".", u"eric", u"fresh").status, lsa::STATUS_SUCCESS);
}

TEST_F(LogonUiTest, OnlyTheUserWhoLockedTheComputerUnlocksIt) {
  // The session has to exist and be locked before LogonUI starts, since unlocking works on that
  // session.
  ASSERT_EQ(lsa::LogonInteractive(u".", u"alice", u"right").status, lsa::STATUS_SUCCESS);
  ASSERT_TRUE(lsa::LockWorkstation(CurrentSessionId()).ok());
  auto logon_ui = Start(CPUS_UNLOCK_WORKSTATION);
  ASSERT_TRUE(logon_ui);
  // The password is right for bert, so the refusal can come from nothing but who he is.
  LogOn(*logon_ui, u"bert", u"right");
  EXPECT_FALSE(logon_ui->finished());
  EXPECT_EQ(logon_ui->status_text(), u"Only the person who locked this computer can unlock it.");
  // The refused attempt must leave the lock in place.
  EXPECT_TRUE(lsa::QueryLogonSession(CurrentSessionId())->locked);

  LogOn(*logon_ui, u"alice", u"right");
  EXPECT_TRUE(logon_ui->finished());
  EXPECT_FALSE(lsa::QueryLogonSession(CurrentSessionId())->locked);
}

TEST_F(LogonUiTest, ChangePasswordScenarioChangesTheSessionUsersPassword) {
  // The scenario works on the user of the current session, so bert logs on first; that also
  // explains the single tile below.
  ASSERT_EQ(lsa::LogonInteractive(u".", u"bert", u"right").status, lsa::STATUS_SUCCESS);
  auto logon_ui = Start(CPUS_CHANGE_PASSWORD);
  ASSERT_TRUE(logon_ui);
  ASSERT_EQ(logon_ui->tiles().size(), 1u);
  ASSERT_TRUE(logon_ui->Select(0).ok());
  ASSERT_TRUE(logon_ui->Type(pw::kFieldPassword, u"wrong").ok());
  ASSERT_TRUE(logon_ui->Type(pw::kFieldNewPassword, u"next").ok());
  ASSERT_TRUE(logon_ui->Type(pw::kFieldConfirmPassword, u"next").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  // A wrong old password has a status of its own here, unlike the logon failure of the logon
  // scenario.
  EXPECT_EQ(logon_ui->last_submission()->status, lsa::STATUS_WRONG_PASSWORD);
  EXPECT_EQ(logon_ui->status_text(), u"The old password is incorrect.");

  // Only the old password is typed again; the new one and its confirmation outlive the refusal.
  ASSERT_TRUE(logon_ui->Type(pw::kFieldPassword, u"right").ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_TRUE(logon_ui->finished());
  EXPECT_EQ(lsa::CheckPassword(u".", u"bert", u"next").status, lsa::STATUS_SUCCESS);
}

TEST_F(LogonUiTest, ScriptDrivesTheScreenAndSavesEachStep) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  std::ostringstream log;
  const auto screens = root() / "screens";
  std::filesystem::create_directories(screens);
  // Steps are counted without the comment and the blank line: select is 01, the first type 02, the
  // first submit 03, the second type 04 and the last submit 05. The picture names and the log use
  // these numbers.
  const auto error = RunScript(*logon_ui, "# alice logs on\nselect 0\ntype 3 wrong\nsubmit\n\ntype 3 right\nsubmit\n",
                               ScriptHooks{}, screens, log);
  ASSERT_FALSE(error.has_value()) << error->message;
  EXPECT_TRUE(logon_ui->finished());
  EXPECT_TRUE(std::filesystem::exists(screens / "03-submit.png"));
  EXPECT_TRUE(std::filesystem::exists(screens / "05-submit.png"));
  EXPECT_NE(log.str().find("03 submit: The user name or password is incorrect."), std::string::npos) << log.str();

  auto again = Start(CPUS_LOGON);
  const auto bad = RunScript(*again, "select 0\nfly away\n", ScriptHooks{}, {}, log);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->line, 2u);
  const auto no_finger = RunScript(*again, "finger lay 1 7\n", ScriptHooks{}, {}, log);
  ASSERT_TRUE(no_finger.has_value()) << "no sensor to lay a finger on";
}

// A second provider, whose submissions the test chooses.
class HandOverTest : public LogonUiTest {
 protected:
  // The fake provider is registered beside the password provider, so LogonUI finds two.
  HandOverTest() {
    RegisterProvider(kFake, FAKE_TILE_PROVIDER_MODULE);
    // Loads the module to reach its exports. This works because the mode and counters are shared
    // with the copy LogonUI uses, as long as both are the same loaded module.
    auto fake = Module::Load("FakeTileProvider.dll");
    EXPECT_TRUE(fake.ok());
    module_ = std::move(*fake);
  }
  // COM lets go of the provider's module with the test's LogonUI, so the
  // next test's mode reaches the copy its LogonUI loads.
  ~HandOverTest() override { com::CoFreeUnusedLibraries(); }

  // The casts must repeat the exported signatures exactly, as the compiler cannot check them
  // against the module.
  void SetMode(int mode) { reinterpret_cast<void (*)(int)>(module_->Resolve("FakeProviderSetMode"))(mode); }
  int Reports() { return reinterpret_cast<int (*)()>(module_->Resolve("FakeProviderReports"))(); }

  // Serves both as a registry key name and, once parsed, as the class to look for.
  static constexpr char16_t kFake[] = u"{5ec0ffee-0001-4000-8000-000000000001}";
  // Destroyed after the destructor's body, so the test still holds the module while COM lets go of
  // its own hold.
  std::unique_ptr<Module> module_;
};

TEST_F(HandOverTest, OnlyASerializationOfTheRightPackageClassAndStructureReachesTheLsa) {
  struct Case {
    int mode;
    bool reaches_lsa;
  };
  // The good logon comes last because it finishes LogonUI, after which no other case could be
  // submitted.
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {0, true}};
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  const auto classes = logon_ui->ProviderClasses();
  ASSERT_EQ(classes.size(), 2u);
  const auto fake_class = std::ranges::find(classes, *GuidFromText(text::Utf16ToUtf8Lossy(kFake)));
  ASSERT_NE(fake_class, classes.end());
  // A tile names its provider by position in this list. If the fake is second, the value is 1, and
  // the search below takes the first tile whose provider is 1.
  const auto fake_provider = static_cast<std::size_t>(fake_class - classes.begin());
  const auto fake_tile = static_cast<std::size_t>(
      std::ranges::find(logon_ui->tiles(), fake_provider, &Tile::provider) - logon_ui->tiles().begin());
  // A search that finds nothing yields the size of the list, which this check rejects.
  ASSERT_LT(fake_tile, logon_ui->tiles().size());
  for (const Case& c : cases) {
    SetMode(c.mode);
    // The counter runs on over the cases, so each looks at its own difference.
    const int reports = Reports();
    ASSERT_TRUE(logon_ui->Select(fake_tile).ok());
    ASSERT_TRUE(logon_ui->Submit().ok());
    // The tile hears a result just for a submission the LSA has judged, so a difference of 0 shows
    // the block was stopped before that.
    EXPECT_EQ(Reports() - reports, c.reaches_lsa ? 1 : 0) << "mode " << c.mode;
    EXPECT_EQ(logon_ui->finished(), c.reaches_lsa) << "mode " << c.mode;
    if (!c.reaches_lsa) {
      EXPECT_EQ(logon_ui->status_text(), u"The credential provider handed over a logon that cannot be used.");
    }
  }
  // The name comes from the logon the fake tile packed; the test typed none.
  EXPECT_EQ(lsa::QueryLogonSession(CurrentSessionId())->user, u"alice");
}

TEST_F(HandOverTest, AStatusStaysUntilTheNextSubmissionWhoseOwnAnswerReplacesIt) {
  auto logon_ui = Start(CPUS_LOGON);
  ASSERT_TRUE(logon_ui);
  const auto fake_class = *GuidFromText(text::Utf16ToUtf8Lossy(kFake));
  const auto classes = logon_ui->ProviderClasses();
  const auto fake_provider = static_cast<std::size_t>(std::ranges::find(classes, fake_class) - classes.begin());
  const auto fake_tile = static_cast<std::size_t>(
      std::ranges::find(logon_ui->tiles(), fake_provider, &Tile::provider) - logon_ui->tiles().begin());
  ASSERT_LT(fake_tile, logon_ui->tiles().size());
  constexpr char16_t kRefused[] = u"The credential provider handed over a logon that cannot be used.";

  // Any refused mode would do; it puts a status on the screen that the later steps can watch.
  SetMode(2);
  ASSERT_TRUE(logon_ui->Select(fake_tile).ok());
  ASSERT_TRUE(logon_ui->Submit().ok());
  ASSERT_EQ(logon_ui->status_text(), kRefused);
  // Selects the tile that is already selected, which must not wipe the refusal.
  ASSERT_TRUE(logon_ui->Select(fake_tile).ok());
  EXPECT_EQ(logon_ui->status_text(), kRefused) << "selecting is no new answer";

  SetMode(5);
  // Submit succeeds although the tile hands over no logon: an unfinished tile is not an error.
  ASSERT_TRUE(logon_ui->Submit().ok());
  EXPECT_FALSE(logon_ui->finished());
  EXPECT_EQ(logon_ui->status_text(), u"") << "the tile went on without a text: the refusal is over";
  EXPECT_EQ(logon_ui->status_icon(), CPSI_NONE);
  // Looks at the drawn window too, since a cleared status could still be left on the screen.
  EXPECT_FALSE(AnyContains(ScreenTexts(*logon_ui), kRefused));
}

TEST_F(HandOverTest, RegisteredFilterDecidesWhichProvidersShow) {
  auto both = Start(CPUS_LOGON);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->ProviderClasses().size(), 2u);
  // Ends the first LogonUI before the filter is registered, so the second starts afresh with it.
  both.reset();

  // The class and its module are already registered by the fixture, so this key is all it takes to
  // make the provider a filter as well.
  auto filter = registry::Key::Create(registry::Hive::kLocalMachine, std::u16string(kFiltersKey) + u"\\" + kFake,
                                      registry::Access::kAll);
  ASSERT_TRUE(filter.ok());
  auto filtered = Start(CPUS_LOGON);
  ASSERT_TRUE(filtered);
  const auto classes = filtered->ProviderClasses();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0], *GuidFromText(text::Utf16ToUtf8Lossy(kFake)));
  // The password provider's tiles are gone with it, leaving the fake's single one.
  EXPECT_EQ(filtered->tiles().size(), 1u);
}

}  // namespace
}  // namespace torven::platform::logonui
