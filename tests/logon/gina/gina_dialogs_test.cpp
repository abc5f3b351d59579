// The classic module's dialogs as a person meets them: shown through
// Winlogon's dialog runner on a thread of their own, driven from the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "logon/common/emergency_key/emergency_key.h"
#include "logon/gina/credential_handover.h"
#include "logon/gina/emergency_password_dialog.h"
#include "logon/gina/gina_message_box.h"
#include "logon/gina/logon_dialog.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "logon/gina/shutdown_dialog.h"
#include "logon/resources/logon_resources.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/static_images.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box_layout.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_driver.h"
#include "tests/logon/gina/gina_fixture.h"
#include "tests/logon/gina/gina_fixture_doubles.h"
#include "tests/modalhub/modality_provider_double.h"
#include "tests/support/modalhub_servers_fixture.h"

namespace torven {
namespace {

namespace ui = platform::ui;
using testing::kRunDialog;
using testing::Winlogon;

constexpr char16_t kGuid[] = u"{5A1F3C2E-8B4D-4E6F-9A0B-1C2D3E4F5A6B}";

// Gives each test an initialised GINA whose provider is a double. made_ holds the reference that
// create_provider hands out, and provider_ points to the same double so that tests can set its
// answers and read its calls.
class GinaDialogTest : public testing::GinaTest {
 protected:
  void SetUp() override {
    testing::InstallModalHubServers();
    made_ = testing::ModalityProviderDouble::Make(&provider_);
    shim.gina.create_provider = [this](com::ComPtr<modalhub::IMHubModalityProvider>* out) {
      *out = made_;
      return com::S_OK;
    };
  }

  // Every dialog the test opens runs for real.
  void RunDialogsForReal(int count = 12) {
    // Queues one kRunDialog answer for each dialog expected. The default of 12 is more than these
    // tests open, message boxes included; tests that open a single dialog at a time queue one for
    // each.
    for (int i = 0; i < count; ++i) Winlogon().answers.push_back([] { return kRunDialog; });
  }

  // Presses OK on the message box `thread` shows, lets the thread go back
  // to its dialog, and gives the box's text.
  static std::u16string DismissBox(ui::DialogThread& thread) {
    // A message box is recognised by the number in its title: 65282 is 0xff02 and gives
    // "[0000ff02]". The numbers used here fit in four hex digits, so "[0000" finds them all.
    const ui::WindowHandle box = ui::WaitForTopLevelWindow(
        [](const ui::WindowInfo& info) { return info.text.find(u"[0000") != std::u16string::npos; });
    // The text is read before OK is pressed, since the box and its controls are gone afterwards.
    const std::u16string text = ui::TextOf(ui::FindControl(box, GINACOMMON::kTextControl));
    EXPECT_TRUE(ui::Press(ui::FindControl(box, ui::kIdOk)).ok());
    EXPECT_TRUE(thread.Settle());
    return text;
  }

  static std::u16string Str(std::uint32_t id) { return logon::LoadModuleString(id); }

  // A click whose handling opens a message box: posted, as Press would wait
  // for the box to close.
  static void Click(ui::WindowHandle dialog, std::uint32_t id) {
    ASSERT_TRUE(ui::PostPress(ui::FindControl(dialog, id)).ok());
  }

  testing::InitialisedGina shim;
  com::ComPtr<modalhub::IMHubModalityProvider> made_;
  testing::ModalityProviderDouble* provider_ = nullptr;
};

// With flags 0x31 the close item is enabled, and choosing it gives 145. The next test passes 0,
// which disables the close item, and ends by OK with 144.
TEST_F(GinaDialogTest, AMessageBoxNamesItsNumberAndClosesAsItsCancelButton) {
  RunDialogsForReal();
  GINACOMMON::GinaMessageBox box(&shim.Context(), &logon::GinaResources(), 0);
  ui::DialogThread thread([&] { return box.ShowMessage(65282, 0x31); });
  const ui::WindowHandle window = thread.WaitForWindow();
  EXPECT_EQ(ui::TextOf(window), u"Torven [0000ff02]");
  EXPECT_EQ(ui::TextOf(ui::FindControl(window, GINACOMMON::kTextControl)), Str(65282));
  EXPECT_EQ(ui::CloseItemState(window), ui::kMfEnabled);
  EXPECT_EQ(ui::GetWindowInfo(ui::FindControl(window, ui::kIdOk))->style & ui::kBsTypeMask, ui::kBsDefPushButton);
  EXPECT_TRUE(ui::ChooseCloseItem(window).ok());
  EXPECT_EQ(thread.Result(), 145);
}

TEST_F(GinaDialogTest, AMessageBoxGrowsToItsDetailAndItsButtonsMoveDown) {
  // The title set here replaces "Torven" in the caption, while the number in brackets stays.
  SetText(std::u16string(testing::kGinaKey) + u"\\DLG\\MESSAGE", u"TITLE", u"ログオン");
  RunDialogsForReal();
  const std::u16string detail =
      u"一行目はテンプレートの幅よりずっと長い説明の文です。\n二\n三\n四\n五";
  GINACOMMON::GinaMessageBox box(&shim.Context(), &logon::GinaResources(), 0);
  ui::DialogThread thread([&] { return box.ShowMessageWithDetail(65282, detail, 0); });
  const ui::WindowHandle window = thread.WaitForWindow();
  EXPECT_EQ(ui::TextOf(window), u"ログオン [0000ff02]");
  const std::u16string text = Str(65282) + u"\n\n詳細：" + detail;
  EXPECT_EQ(ui::TextOf(ui::FindControl(window, GINACOMMON::kTextControl)), text);
  const ui::DialogTemplate& layout = *logon::GinaResources().FindDialog(GINACOMMON::kMessageTemplate);
  const ui::Rect label = ui::GetWindowInfo(ui::FindControl(window, GINACOMMON::kTextControl))->rect;
  const ui::TextExtent needed = ui::MeasureMessageText(text);
  EXPECT_EQ(label.Width(), needed.width);
  EXPECT_EQ(label.Height(), needed.height);
  // Finds a control's rectangle in the unchanged template, to compare with the window on screen.
  // An id the template lacks gives an empty rectangle.
  const auto template_of = [&](std::uint32_t id) {
    for (const auto& control : layout.controls) {
      if (control.id == id) return control.rect;
    }
    return ui::Rect{};
  };
  // The buttons move down by exactly what the label gained. If the template's label were 40 high
  // and the text needed 100, OK would sit 60 lower than in the template.
  const int grown = label.Height() - template_of(GINACOMMON::kTextControl).Height();
  EXPECT_EQ(ui::GetWindowInfo(ui::FindControl(window, ui::kIdOk))->rect.top, template_of(ui::kIdOk).top + grown);
  EXPECT_EQ(ui::CloseItemState(window), ui::kMfDisabled);
  EXPECT_TRUE(ui::Press(ui::FindControl(window, ui::kIdOk)).ok());
  EXPECT_EQ(thread.Result(), 144);
}

TEST_F(GinaDialogTest, ALogoFileTakesTheTemplatesPlaceAndAFileThatDoesNotLoadLeavesIt) {
  const std::filesystem::path logo = root() / "logo.png";
  {
    // Makes the picture the second part needs: a message box is shown and its window saved as a
    // PNG, so no image file has to come with the test.
    RunDialogsForReal(1);
    GINACOMMON::GinaMessageBox box(&shim.Context(), &logon::GinaResources(), 0);
    ui::DialogThread thread([&] { return box.ShowMessage(65282, 0); });
    const ui::WindowHandle window = thread.WaitForWindow();
    ASSERT_TRUE(ui::SaveWindowPng(window, logo).ok());
    EXPECT_TRUE(ui::Press(ui::FindControl(window, ui::kIdOk)).ok());
    (void)thread.Result();
  }
  for (const bool loads : {true, false}) {
    SetText(testing::kGinaKey, u"LOGO", loads ? logo.u16string() : u"/no/such/logo.png");
    RunDialogsForReal(1);
    GINACOMMON::GinaDialog notice(&shim.Context(), &logon::GinaResources(), GINACOMMON::kWelcomeTemplate, u"WELCOME", 0);
    ui::DialogThread thread([&] { return notice.DoModal(); });
    const ui::WindowHandle window = thread.WaitForWindow();
    const ui::StaticImages shown = ui::StaticImagesOf(ui::FindControl(window, GINACOMMON::kLogoControl));
    // Only the file that loads puts a bitmap on the control. With the missing path the dialog
    // still opens and the bitmap stays null.
    EXPECT_EQ(shown.bitmap != nullptr, loads);
    if (loads) {
      EXPECT_EQ(shown.bitmap->width, ui::LoadPictureFile(logo)->width);
    }
    // Ends the dialog from outside with a result of the test's choosing, so no button is needed;
    // 101 must come back from DoModal unchanged.
    ASSERT_TRUE(ui::EndDialog(window, 101).ok());
    EXPECT_EQ(thread.Result(), 101);
  }
}

// A dialog opens over its shown owner, over the work area when the owner is
// hidden, and never partly outside the work area; without an owner it sits
// across the screen at the middle and down at a third.
TEST_F(GinaDialogTest, ADialogIsPlacedByItsOwner) {
  ui::WindowSpec spec;
  spec.class_name = u"MsginaLogon";
  auto owner = ui::CreateWindow(spec, [](ui::WindowHandle, std::uint32_t, ui::WParam, ui::LParam) {
    return ui::LResult{0};
  });
  ASSERT_TRUE(owner.ok());
  const ui::OwnedWindow owner_window(*owner);
  const ui::Rect area = ui::GetMonitorWorkArea(*owner);
  const ui::Rect screen = *ui::GetWindowRect(ui::GetDesktopWindow());
  ASSERT_NE(area, screen);  // a task bar, so the screen and the work area differ
  enum class Expect { kScreenThird, kAreaCentre, kOwnerCentre, kAreaCorner };
  struct Case {
    const char* what;
    bool owned;
    bool shown;
    ui::Rect owner_rect;
    Expect expect;
  };
  const Case cases[] = {
      {"no owner", false, false, {}, Expect::kScreenThird},
      {"hidden owner", true, false, {600, 300, 1400, 900}, Expect::kAreaCentre},
      {"shown owner", true, true, {600, 300, 1400, 900}, Expect::kOwnerCentre},
      {"shown owner in the corner", true, true, {0, 0, 40, 40}, Expect::kAreaCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The owner is moved and then shown or hidden before the dialog is made, because the dialog
    // takes its place from the owner as it opens. Every case sets both, so nothing carries over
    // from the case before.
    ASSERT_TRUE(ui::SetWindowPos(*owner, 0, c.owner_rect.left, c.owner_rect.top, c.owner_rect.Width(),
                                 c.owner_rect.Height(), ui::kSwpNoZOrder)
                    .ok());
    ASSERT_TRUE(ui::ShowWindow(*owner, c.shown).ok());
    RunDialogsForReal(1);
    GINACOMMON::GinaDialog notice(&shim.Context(), &logon::GinaResources(), GINACOMMON::kWelcomeTemplate, u"WELCOME",
                                  c.owned ? *owner : 0);
    ui::DialogThread thread([&] { return notice.DoModal(); });
    const ui::Rect placed = *ui::GetWindowRect(thread.WaitForWindow());
    const int width = placed.Width();
    const int height = placed.Height();
    switch (c.expect) {
      case Expect::kScreenThird:
        // On a 1920 by 1080 screen a dialog of 400 by 300 would open at 760, 260. The whole screen
        // counts here, not the work area.
        EXPECT_EQ(placed.left, (screen.Width() - width) / 2);
        EXPECT_EQ(placed.top, (screen.Height() - height) / 3);
        break;
      case Expect::kAreaCentre:
        EXPECT_EQ(placed.left, area.left + (area.Width() - width) / 2);
        EXPECT_EQ(placed.top, area.top + (area.Height() - height) / 2);
        break;
      case Expect::kOwnerCentre:
        // The owner spans 600 to 1400 and 300 to 900, so it is 800 wide and 600 high. A dialog of
        // 400 by 300 would open at 800, 450.
        EXPECT_EQ(placed.left, 600 + (800 - width) / 2);
        EXPECT_EQ(placed.top, 300 + (600 - height) / 2);
        break;
      case Expect::kAreaCorner:
        // Centring on an owner of 40 by 40 at the origin would put a dialog 400 wide at -180, so
        // it is moved back to the edges of the work area.
        EXPECT_EQ(placed.left, area.left);
        EXPECT_EQ(placed.top, area.top);
        break;
    }
    ASSERT_TRUE(ui::EndDialog(notice.window(), 101).ok());
    EXPECT_EQ(thread.Result(), 101);
  }
}

// Actions 10 and 11 are offered whatever is allowed. Suspend adds 12 and hibernate adds 14, each
// without the other, and the order stays the same.
TEST(ShutdownRowsTest, StandByAndHibernateShowOnlyWhereAllowed) {
  const auto actions = [](bool suspend, bool hibernate) {
    std::vector<int> result;
    for (const auto& row : GINACOMMON::OfferedShutdownRows(suspend, hibernate)) result.push_back(row.action);
    return result;
  };
  EXPECT_EQ(actions(false, false), (std::vector<int>{10, 11}));
  EXPECT_EQ(actions(true, false), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(actions(false, true), (std::vector<int>{10, 11, 14}));
  EXPECT_EQ(actions(true, true), (std::vector<int>{10, 11, 12, 14}));
}

TEST_F(GinaDialogTest, TheShutdownDialogSelectsTheLastChoiceWhereOfferedAndRemembersTheNewOne) {
  ASSERT_EQ(logon::SetShutdownSetting(64), 0u);  // hibernate, not offered here
  RunDialogsForReal();
  // Suspend is allowed and hibernate is not, so the rows are actions 10, 11 and 12. The remembered
  // choice is not among them, and the selection falls back to row 0.
  GINACOMMON::ShutdownDialog dialog(&shim.Context(), &logon::GinaResources(), 0, true, false);
  ui::DialogThread thread([&] { return dialog.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  const ui::WindowHandle list = ui::FindControl(window, 2201);
  const auto rows = ui::ListOf(list);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->items.size(), 3u);
  EXPECT_EQ(rows->selection, 0);
  // The text in 2202 follows the selected row, both when the dialog opens and after a pick.
  EXPECT_EQ(ui::TextOf(ui::FindControl(window, 2202)), Str(8001));
  ASSERT_TRUE(ui::Pick(list, 2).ok());
  EXPECT_EQ(ui::TextOf(ui::FindControl(window, 2202)), Str(8005));
  EXPECT_TRUE(ui::Press(ui::FindControl(window, ui::kIdOk)).ok());
  EXPECT_EQ(thread.Result(), 12);
  // The dialog's result and the stored setting are numbered differently: the same row ends the
  // dialog with 12 and is remembered as 16.
  EXPECT_EQ(logon::GetShutdownSetting(), 16u);
}

TEST_F(GinaDialogTest, TheEmergencyDialogStaysOpenOnAWrongKeyAndEndsOnTheRightOne) {
  SetText(testing::kSuiteRoot, u"GUID", kGuid);
  std::u16string digest;
  // The digest depends on the GUID as well as the key, so it is computed with the very GUID stored
  // under the suite root; a different one would make the right key fail.
  ASSERT_EQ(ComputeEmergencyKeyDigest(kGuid, u"open sesame", digest), com::S_OK);
  SetText(testing::kSuiteRoot, u"EMKEY", digest);
  RunDialogsForReal();
  GINACOMMON::EmergencyPasswordDialog dialog(&shim.Context(), &logon::GinaResources(), &shim.gina);
  ui::DialogThread thread([&] { return dialog.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  const ui::WindowHandle key = ui::FindControl(window, 1503);
  ASSERT_TRUE(ui::Type(key, u"guess").ok());
  Click(window, ui::kIdOk);
  EXPECT_EQ(DismissBox(thread), Str(61441));
  // A wrong key empties the field and leaves the dialog open, so the next attempt can be typed
  // into the same window.
  EXPECT_EQ(ui::TextOf(key), u"");
  ASSERT_TRUE(ui::Type(key, u"open sesame").ok());
  // The right key opens no message box, so Press can wait here without blocking the test.
  ASSERT_TRUE(ui::Press(ui::FindControl(window, ui::kIdOk)).ok());
  EXPECT_EQ(thread.Result(), 144);
}

// Runs the logon dialog on its own thread, with the modes chosen through the registry before Show
// is called.
class AuthDialogTest : public GinaDialogTest {
 protected:
  void EnableModes(std::uint32_t modes) {
    // A mode is offered only if both values contain it, so the two are set alike. With 0x5 and a
    // mask of 0x4, only 0x4 is left.
    SetDword(testing::kSuiteRoot, u"LOGON_MODE", modes);
    SetDword(testing::kGinaKey, u"LOGON_MODE_MASK", modes);
  }

  ui::WindowHandle Show() {
    RunDialogsForReal();
    // The dialog is built, run and destroyed on its thread. The test holds only the window handle
    // and reads the result through thread_.
    thread_ = std::make_unique<ui::DialogThread>([this] {
      LogonDialog dialog(&shim.Context(), &logon::GinaResources(), shim.gina);
      return dialog.DoModal();
    });
    return thread_->WaitForWindow();
  }

  static bool Shown(ui::WindowHandle dialog, std::uint32_t id) { return ui::IsShown(ui::FindControl(dialog, id)); }
  static bool Enabled(ui::WindowHandle dialog, std::uint32_t id) {
    return ui::GetWindowInfo(ui::FindControl(dialog, id))->Enabled();
  }

  // As a member of the derived class it is destroyed before the shim and provider in the base,
  // which the dialog on that thread uses.
  std::unique_ptr<ui::DialogThread> thread_;
};

TEST_F(AuthDialogTest, ASingleModeShowsNoTabStripAndOnlyItsFields) {
  SetDword(testing::kSuiteRoot, u"LOGON_MODE", 0x5);
  SetDword(testing::kGinaKey, u"LOGON_MODE_MASK", 0x4);
  const ui::WindowHandle dialog = Show();
  const ui::WindowHandle tabs = ui::FindControl(dialog, 1001);
  // The tab control is still there but has no items, as there is nothing to choose between.
  EXPECT_TRUE(ui::ListOf(tabs)->items.empty());
  EXPECT_NE(ui::GetWindowInfo(tabs)->style & ui::kTcsButtons, 0u);
  for (const std::uint32_t id : {1502u, 1002u, 1503u}) EXPECT_TRUE(Shown(dialog, id)) << id;
  EXPECT_FALSE(Shown(dialog, 1504));
  EXPECT_EQ(ui::TextOf(ui::FindControl(dialog, 1003)), Str(303));
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
  EXPECT_EQ(thread_->Result(), 145);
}

// Mode 0x5 gives two tabs. The second shows 1503 and text 303, just as mode 0x4 does alone in the
// test above; going back to the first must hide the field and restore text 301, so switching has
// to undo as well as apply.
TEST_F(AuthDialogTest, PickingATabAppliesItsMode) {
  EnableModes(0x5);
  const ui::WindowHandle dialog = Show();
  const ui::WindowHandle tabs = ui::FindControl(dialog, 1001);
  ASSERT_EQ(ui::ListOf(tabs)->items.size(), 2u);
  EXPECT_FALSE(Shown(dialog, 1503));
  ASSERT_TRUE(ui::Pick(tabs, 1).ok());
  EXPECT_TRUE(Shown(dialog, 1503));
  EXPECT_EQ(ui::TextOf(ui::FindControl(dialog, 1003)), Str(303));
  ASSERT_TRUE(ui::Pick(tabs, 0).ok());
  EXPECT_FALSE(Shown(dialog, 1503));
  EXPECT_EQ(ui::TextOf(ui::FindControl(dialog, 1003)), Str(301));
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
  EXPECT_EQ(thread_->Result(), 145);
}

TEST_F(AuthDialogTest, AUserTextThatNamesItsDomainSetsTheDomainListAside) {
  EnableModes(0x1);
  const ui::WindowHandle dialog = Show();
  const ui::WindowHandle user = ui::FindControl(dialog, 1502);
  struct Case {
    const char16_t* typed;
    bool list_enabled;
  };
  // Either form of domain, after @ or before a backslash, disables the list. The plain name comes
  // last, to show that the list is enabled again once the text no longer names a domain.
  for (const Case& c : {Case{u"alice@corp.example", false}, Case{u"CORP\\bob", false}, Case{u"carol", true}}) {
    ASSERT_TRUE(ui::Type(user, c.typed).ok());
    EXPECT_EQ(Enabled(dialog, 1002), c.list_enabled) << platform::text::Utf16ToUtf8Lossy(c.typed);
  }
  ASSERT_TRUE(ui::Type(user, u"bob@corp.example").ok());
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdOk)).ok());
  EXPECT_EQ(thread_->Result(), 144);
  ASSERT_FALSE(provider_->calls.empty());
  EXPECT_EQ(provider_->calls.back().member, "VerifyAccount");
  // The typed text is split at the @: corp.example becomes the group and bob the name, and the
  // provider never sees them joined.
  EXPECT_EQ(provider_->calls.back().group, u"corp.example");
  EXPECT_EQ(provider_->calls.back().name, u"bob");
  EXPECT_TRUE(provider_->show_status.empty());
  // The user typed last was bob, and no password was typed at all, so what is stored is not taken
  // from the fields.
  EXPECT_EQ(gina::StoredCredentials::Process().userName, u"alice");
  EXPECT_EQ(gina::StoredCredentials::Process().password.view(), u"secret");
}

TEST_F(AuthDialogTest, AnEmptyUserIsAskedForAndNothingIsCaptured) {
  EnableModes(0x1);
  const ui::WindowHandle dialog = Show();
  Click(dialog, ui::kIdOk);
  EXPECT_EQ(DismissBox(*thread_), Str(65281));
  // The missing user is noticed before the provider is called, and the dialog stays open until it
  // is cancelled.
  EXPECT_TRUE(provider_->calls.empty());
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
  EXPECT_EQ(thread_->Result(), 145);
}

TEST_F(AuthDialogTest, FailuresLockTheDialogsOutUntilThePeriodHasPassed) {
  // Made before the dialog opens, so that the lock-out period runs on this clock and passes only
  // when the test advances it.
  platform::FakeClock clock;
  EnableModes(0x1);
  SetDword(testing::kGinaKey, u"LOCK_THRESHOLD", 2);
  provider_->matched = false;
  const ui::WindowHandle dialog = Show();
  ASSERT_TRUE(ui::Type(ui::FindControl(dialog, 1502), u"alice").ok());
  const auto press_ok = [&] { Click(dialog, ui::kIdOk); };
  press_ok();
  // Finding the text at position 0 makes this a test of how the message begins, as a detail may
  // follow it. The lock-out message below is compared whole.
  EXPECT_EQ(DismissBox(*thread_).rfind(Str(65282), 0), 0u);
  press_ok();
  EXPECT_EQ(DismissBox(*thread_).rfind(Str(65282), 0), 0u);
  const std::size_t captures = provider_->calls.size();
  press_ok();
  EXPECT_EQ(DismissBox(*thread_), Str(65284));
  // With a threshold of 2, the third press is turned away without asking the provider, so the
  // number of calls does not change.
  EXPECT_EQ(provider_->calls.size(), captures);
  // 300 seconds, given in milliseconds. The next failure shows the ordinary message and not the
  // lock-out one, so one more failure does not lock the dialog again at once.
  clock.Advance(300 * 1000);
  press_ok();
  EXPECT_EQ(DismissBox(*thread_).rfind(Str(65282), 0), 0u);
  EXPECT_EQ(provider_->calls.size(), captures + 1);
  ASSERT_TRUE(ui::Press(ui::FindControl(dialog, ui::kIdCancel)).ok());
  EXPECT_EQ(thread_->Result(), 145);
  auto events = platform::ReadEvents("Torven GINA");
  ASSERT_TRUE(events.ok());
  int lock_outs = 0;
  const std::string locked = platform::text::Utf16ToUtf8Lossy(Str(509));
  // Counts the events whose only string is the lock-out text. Four presses must leave one: neither
  // the press that was turned away nor the later failure adds another.
  for (const auto& event : *events) lock_outs += event.strings.size() == 1 && event.strings[0] == locked;
  EXPECT_EQ(lock_outs, 1);
}

}  // namespace
}  // namespace torven
