// The start-up authentication (dialog 158 with pages 159 and 160) over a
// manager whose modality provider is scripted: the tabs LOGON_MODE and
// LAST_MANAGE_MODE give, the values verification sends, who is let in (only
// authority 0), what failures and refusals show and log, and the keys.
#include "useradmin/gate/menu_start.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/list_controls.h"
#include "tests/modalhub/modality_provider_double.h"
#include "tests/support/modalhub_servers_fixture.h"
#include "tests/useradmin/gate/gate_fixture.h"
#include "tests/useradmin/manager/manager_doubles.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin {
namespace {

using platform::EventType;
using namespace fixture;
using torven::testing::ModalityProviderDouble;
namespace ui = platform::ui;

// LAST_MANAGE_MODE and the tab captions under MODE live below this key; LOGON_MODE is one level
// up, in the suite root itself.
const std::u16string kAdminKey = std::u16string(fixture::kSuiteRoot) + u"\\TORVEN";

// Gives each test a gate over one scripted provider. SetUp prepares the provider and the program
// state, the test writes the modes to the registry, Maker() gives CMenuStart a manager that ends
// at that provider, and scripted_ is used to set the answers and read the calls. The dialog runs
// on a thread of its own while the test presses its buttons and closes its boxes.
class MenuStartTest : public fixture::GateTest {
 protected:
  void SetUp() override {
    GateTest::SetUp();
    torven::testing::InstallModalHubServers();
    // Make fills scripted_ with a plain pointer to the object that provider_ owns.
    provider_ = ModalityProviderDouble::Make(&scripted_);
    // 0 is the one authority the gate lets in, so a test that does not touch it gets through on a
    // match.
    scripted_->authority = 0;
    ASSERT_EQ(GetComputerNameText(computer_), 0u);
    // With the logon domain set to this computer, the verification page starts with entry 0 of its
    // domain list selected.
    state_.logon_domain = computer_;
  }
  void TearDown() override {
    // scripted_ holds no reference of its own, so nothing may use it after this.
    provider_.Reset();
    GateTest::TearDown();
  }

  // A manager whose factory hands out the scripted provider.
  ManagerMaker Maker() {
    // Each call makes a new factory and a new manager, but they share the fixture's one provider,
    // so the calls of all gates in a test collect in the same list. The lambda keeps `this` and
    // must not outlive the fixture.
    return [this](com::ComPtr<CTRVDbMng>* manager) {
      com::ComPtr<modalhub::IMHubModalityProviderFactory> factory;
      com::HRESULT hr = com::ComObject<fixture::FactoryDouble>::Create(&factory);
      if (com::FAILED(hr)) return hr;
      // Must be set before the manager asks for a provider: the factory double calls AddRef on
      // `made` without checking it for null.
      static_cast<fixture::FactoryDouble*>(factory.get())->made = provider_;
      com::ComPtr<modalhub::IMHubDeviceAdapterEvent> events;
      if (com::FAILED(hr = com::ComObject<fixture::ManagerOverDoubles>::Create(&events))) return hr;
      // Create gives the event interface, so the cast goes down in two steps, first to the manager
      // class and then to the double, whose extra fields are needed next.
      auto* made = static_cast<fixture::ManagerOverDoubles*>(static_cast<CTRVDbMng*>(events.get()));
      // The two adapter fields stay null. A request for one of those ProgIDs would go on to
      // CTRVDbMng's own CreateObject.
      made->factory = factory;
      *manager = com::ComPtr<CTRVDbMng>(made);
      return com::S_OK;
    };
  }

  // LOGON_MODE, and LAST_MANAGE_MODE unless nullopt.
  void SetModes(std::uint32_t logon_mode, std::optional<std::uint32_t> last_manage_mode) {
    SetDword(fixture::kSuiteRoot, u"LOGON_MODE", logon_mode);
    // nullopt deletes the value instead of leaving it, because an earlier round of the same test
    // may have written one. The result of the deletion is ignored, as there may be nothing to
    // delete.
    if (last_manage_mode) {
      SetDword(kAdminKey, u"LAST_MANAGE_MODE", *last_manage_mode);
    } else if (auto key = platform::registry::Key::Open(platform::registry::Hive::kLocalMachine, kAdminKey,
                                                        platform::registry::Access::kAll)) {
      (void)key->DeleteValue(u"LAST_MANAGE_MODE");
    }
  }
  // Gives nullopt for a missing value and also for one whose data is not four bytes long, so a
  // test can tell "nothing written" from a stored 0.
  std::optional<std::uint32_t> LastManageMode() const {
    const auto stored = Read(kAdminKey, u"LAST_MANAGE_MODE");
    if (!stored || stored->data.size() != 4) return std::nullopt;
    // The lowest byte comes first: 02 00 00 00 gives 2. The top byte is widened to unsigned before
    // its shift, since a shift by 24 as int could reach the sign bit.
    return stored->data[0] | stored->data[1] << 8 | stored->data[2] << 16 | std::uint32_t(stored->data[3]) << 24;
  }

  // Finds a page by a control it contains, as the pages are child windows of the dialog. Gives 0
  // if no child has that control.
  static ui::WindowHandle Page(ui::WindowHandle dialog, std::uint32_t control) {
    for (const ui::WindowHandle child : ui::ChildWindows(dialog)) {
      if (ui::GetDlgItem(child, control) != 0) return child;
    }
    return 0;
  }
  // The visible page of the dialog: 159, 160, or 0 for none.
  static std::uint32_t ShownPage(ui::WindowHandle dialog) {
    // The verification page is known by its user name box. The other page is not looked up by a
    // control: a visible child dialog that is not the verification page counts as identification.
    const ui::WindowHandle verify = Page(dialog, kUserNameEdit);
    if (ui::IsShown(verify)) return kVerifyPageDialog;
    for (const ui::WindowHandle child : ui::ChildWindows(dialog)) {
      const auto info = ui::GetWindowInfo(child);
      // #32770 is the window class of Windows dialogs, so visible buttons and tabs among the
      // children do not count as a page.
      if (child != verify && info && info->class_name == u"#32770" && info->Visible()) return kIdentifyPageDialog;
    }
    return 0;
  }
  // Builds the text expected in a message box: the string and a line break, then, with a detail,
  // an empty line and the detail. "A" alone gives "A\n", and with detail "B" it gives "A\n\nB".
  static std::u16string MessageText(std::uint32_t id, std::optional<std::u16string> detail = std::nullopt) {
    return Str(id) + u"\n" + (detail ? u"\n" + *detail : u"");
  }

  // Does not own the object; provider_ does.
  ModalityProviderDouble* scripted_ = nullptr;
  com::ComPtr<modalhub::IMHubModalityProvider> provider_;
  std::u16string computer_;
};

// The tabs come with both ways of LOGON_MODE; LAST_MANAGE_MODE 1 chooses
// verification, anything else (or nothing) identification. Escape leaves.
TEST_F(MenuStartTest, LogonModeAndTheLastModeChooseTabsAndPage) {
  struct Case {
    std::uint32_t logon_mode;
    // nullopt means that the value is missing from the registry.
    std::optional<std::uint32_t> last;
    bool tabs;
    std::uint32_t page;
  };
  // Three values of LOGON_MODE against three states of LAST_MANAGE_MODE. The stored mode counts
  // only under LOGON_MODE 3: {3, 1} opens the verification page, while {2, 1} shows neither page.
  const Case cases[] = {
      {1, std::nullopt, false, 0}, {1, 1, false, 0}, {1, 2, false, 0},
      {2, std::nullopt, false, 0}, {2, 1, false, 0}, {2, 2, false, 0},
      {3, std::nullopt, true, kIdentifyPageDialog}, {3, 1, true, kVerifyPageDialog}, {3, 2, true, kIdentifyPageDialog},
  };
  for (const Case& c : cases) {
    // 99 stands for a missing LAST_MANAGE_MODE in the trace; no case stores it.
    SCOPED_TRACE(::testing::Message() << c.logon_mode << " " << c.last.value_or(99));
    // Both values are set anew in each round, before the gate is made, so nothing is left from the
    // round before.
    SetModes(c.logon_mode, c.last);
    CMenuStart gate(state_, 0, Maker());
    // DoModal does not return until the dialog ends, so it needs its own thread; Result() later
    // gives what it returned.
    ui::DialogThread thread([&] { return gate.DoModal(); });
    const ui::WindowHandle window = thread.WaitForWindow();
    ASSERT_NE(window, 0u);
    const ui::WindowHandle tabs = ui::FindControl(window, kAuthTabs);
    EXPECT_EQ(ui::IsShown(tabs), c.tabs);
    EXPECT_EQ(ui::IsShown(ui::FindControl(window, kNoTabsPrompt)), !c.tabs);
    EXPECT_EQ(ShownPage(window), c.page);
    if (c.tabs) {
      const auto list = ui::ListOf(tabs);
      ASSERT_EQ(list->items.size(), 2u);
      EXPECT_EQ(list->items[0].text, Str(kIdsIdAndFingerVeinTab));
      EXPECT_EQ(list->items[1].text, Str(kIdsFingerVeinTab));
      // Tab 0 is verification and tab 1 identification, so the selected tab must agree with the
      // page shown.
      EXPECT_EQ(list->selection, c.page == kVerifyPageDialog ? 0 : 1);
    }
    // The dialog has to end within the round, because the gate it belongs to goes out of scope
    // there.
    ASSERT_TRUE(ui::PressKeysIn(window, 0, ui::kVkEscape).ok());
    EXPECT_EQ(thread.Result(), ui::kIdCancel);
  }
}

// Values of another type are told with their code (13), logged as errors,
// and identification without tabs is used.
TEST_F(MenuStartTest, UnreadableModesAreToldAndIdentificationIsUsed) {
  // Both values are stored as text. Read as numbers, "3" and "1" would give tabs and the
  // verification page, so the missing tabs below show that the text is not converted.
  SetText(fixture::kSuiteRoot, u"LOGON_MODE", u"3");
  SetText(kAdminKey, u"LAST_MANAGE_MODE", u"1");
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  // When only a code is known, the detail ends with a line break of its own.
  const std::u16string told = MessageText(kIdsErrorOccurred, Coded(13) + u"\n");
  // One box comes for each value, LOGON_MODE first. Both are closed before the test asks for the
  // gate's window.
  EXPECT_EQ(CloseBox(kIdsErrorOccurred), told) << "LOGON_MODE";
  EXPECT_EQ(CloseBox(kIdsErrorOccurred), told) << "LAST_MANAGE_MODE";
  const ui::WindowHandle window = thread.WaitForWindow();
  EXPECT_FALSE(ui::IsShown(ui::FindControl(window, kAuthTabs)));
  ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdOk);
  ASSERT_EQ(scripted_->calls.size(), 1u);
  EXPECT_EQ(scripted_->calls[0].member, "IdentifyAccount");
  const auto entries = Entries();
  // Two errors from reading the modes and a third entry from the start that succeeded.
  ASSERT_EQ(entries.size(), 3u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(entries[i].text, Str(kIdsStartupAuthentication) + u"\n\n" + Coded(13));
}

// A tab caption from TITLE under MODE replaces the string; choosing a tab
// shows its page. A user name with "@" sets the logon-to box aside and
// names the domain; the computer's entry verifies against the plain
// computer name. An administrator's verification writes LAST_MANAGE_MODE 1
// and logs who came in.
TEST_F(MenuStartTest, VerificationTakesItsDomainFromTheNameOrTheList) {
  // Starting from mode 2 opens the identification page, so that picking tab 0 below really changes
  // the page.
  SetModes(3, 2);
  // The last part of the key is the index of the tab: MODE\0 names tab 0.
  SetText(kAdminKey + u"\\MODE\\0", u"TITLE", u"ID で認証");
  // The domain the provider gives back for the matched account. The log is expected to show the
  // "this computer" text in its place.
  scripted_->domain = u"\\localhost\\";
  scripted_->account = u"bob";
  scripted_->person = u"Bob";
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  const ui::WindowHandle tabs = ui::FindControl(window, kAuthTabs);
  EXPECT_EQ(ui::ListOf(tabs)->items[0].text, u"ID で認証");
  ASSERT_TRUE(ui::Pick(tabs, 0).ok());
  EXPECT_EQ(ShownPage(window), kVerifyPageDialog);
  const ui::WindowHandle page = Page(window, kUserNameEdit);
  const ui::WindowHandle user = ui::GetDlgItem(page, kUserNameEdit);
  const ui::WindowHandle list = ui::GetDlgItem(page, 1024);
  // The list shows the computer name with a suffix, while the provider must receive the bare name,
  // as checked after the second start.
  const std::u16string computer_entry = computer_ + Str(kIdsThisComputerSuffix);
  EXPECT_EQ(ui::ListOf(list)->items.at(0).text, computer_entry);
  EXPECT_EQ(ui::ListOf(list)->selection, 0) << "the logon domain, here this computer";

  // The blanks around the text are dropped and the rest is split at "@", so the provider gets
  // "alice" and "CORP".
  ASSERT_TRUE(ui::Type(user, u" alice@CORP ").ok());
  EXPECT_FALSE(ui::GetWindowInfo(list)->Enabled());
  EXPECT_EQ(ui::ListOf(list)->selection, -1);
  scripted_->matched = false;
  // The press is posted, not waited for: the dialog then stays in the message box until CloseBox
  // answers it, and a press that waited for the handler could not get that far.
  ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
  EXPECT_EQ(CloseBox(kIdsNotRecognised), MessageText(kIdsNotRecognised));
  ASSERT_EQ(scripted_->calls.size(), 1u);
  EXPECT_EQ(scripted_->calls[0].member, "VerifyAccount");
  EXPECT_EQ(scripted_->calls[0].name, u"alice");
  EXPECT_EQ(scripted_->calls[0].group, u"CORP");

  // A name without "@" gives the domain back to the list, which must be enabled again with its
  // former choice. The dialog is still the same one, as the refusal did not close it.
  ASSERT_TRUE(ui::Type(user, u"bob").ok());
  EXPECT_TRUE(ui::GetWindowInfo(list)->Enabled());
  EXPECT_EQ(ui::ListOf(list)->selection, 0) << "the logon domain again";
  scripted_->matched = true;
  ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdOk);
  ASSERT_EQ(scripted_->calls.size(), 2u);
  EXPECT_EQ(scripted_->calls[1].name, u"bob");
  EXPECT_EQ(scripted_->calls[1].group, computer_);
  // Replaces the 2 stored at the start of the test.
  EXPECT_EQ(LastManageMode(), 1u);

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, EventType::kWarning);
  EXPECT_EQ(entries[0].text, Str(kIdsStartupAuthentication) + u"\n\n" + Coded(kIdsNotRecognised));
  EXPECT_EQ(entries[1].type, EventType::kInformation);
  // The account line has three places, and each replacement fills the first "%s" still left: the
  // domain text, then the account "bob", then the person "Bob". The finished line then fills the
  // one place in the success text.
  std::u16string line = Str(kIdsAccountLine);
  for (const std::u16string& part : {Str(kIdsThisComputerSuffix), std::u16string(u"bob"), std::u16string(u"Bob")}) {
    line.replace(line.find(u"%s"), 2, part);
  }
  std::u16string succeeded = Str(kIdsStartupAuthSucceeded);
  succeeded.replace(succeeded.find(u"%s"), 2, line);
  EXPECT_EQ(entries[1].text,
            Str(kIdsStartupAuthentication) + u"\n\n" + succeeded + Fill(u"(%08x)", kIdsStartupAuthSucceeded));
}

// Without a user name, or with "@" but nothing after it, nothing is asked.
TEST_F(MenuStartTest, VerificationWantsBothParts) {
  SetModes(3, 1);
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  const ui::WindowHandle user = ui::GetDlgItem(Page(window, kUserNameEdit), kUserNameEdit);
  // Nothing at all, blanks only, a name with an empty domain, and a domain with an empty name.
  // Each text replaces the one before it in the same dialog.
  for (const char16_t* typed : {u"", u"   ", u"alice@", u"@CORP"}) {
    ASSERT_TRUE(ui::Type(user, typed).ok());
    ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
    EXPECT_EQ(CloseBox(kIdsItemsNotEntered), MessageText(kIdsItemsNotEntered)) << "typed \"" << platform::text::Utf16ToUtf8Lossy(typed) << "\"";
  }
  // The check comes before the provider and the log, so an incomplete entry leaves no trace in
  // either.
  EXPECT_TRUE(scripted_->calls.empty());
  EXPECT_TRUE(Entries().empty());
  ASSERT_TRUE(ui::Press(ui::FindControl(window, kExitButton)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
}

// Only authority 0 opens the program: a general user (1) and the values a
// damaged record may hold are refused with 63489, and the dialog stays. The
// identification without tabs writes LAST_MANAGE_MODE 0 and logs an empty
// account line, with the count of excluded fingers after it.
TEST_F(MenuStartTest, OnlyAuthorityZeroIsAnAdministrator) {
  // The stored 1 lets the test tell the two outcomes apart: a refusal must leave it, and the
  // successful identification must replace it with 0.
  SetModes(2, 1);
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  for (const com::LONG authority : {1, 2, 0xFFFF}) {
    scripted_->authority = authority;
    ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
    EXPECT_EQ(CloseBox(kIdsNotAdministrator), MessageText(kIdsNotAdministrator)) << authority;
    // Lets the dialog thread finish what follows the box, so that a dialog about to close would
    // not still be found open.
    ASSERT_TRUE(thread.Settle());
    EXPECT_TRUE(ui::IsShown(window));
  }
  EXPECT_EQ(LastManageMode(), 1u) << "unchanged by refusals";
  scripted_->authority = 0;
  scripted_->excluded = 2;
  ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdOk);
  EXPECT_EQ(LastManageMode(), 0u);
  for (const auto& call : scripted_->calls) EXPECT_EQ(call.member, "IdentifyAccount");

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].text, Str(kIdsStartupAuthentication) + u"\n\n" + Coded(kIdsNotAdministrator));
  }
  std::u16string succeeded = Str(kIdsStartupAuthSucceeded);
  // Identification without tabs names nobody in the log, so the place for the account line is
  // filled with nothing.
  succeeded.replace(succeeded.find(u"%s"), 2, u"");
  std::u16string warning = Str(kIdsFingersExcluded);
  warning.replace(warning.find(u"%d"), 2, u"2");
  EXPECT_EQ(entries[3].text, Str(kIdsStartupAuthentication) + u"\n\n" + succeeded +
                                 Fill(u"(%08x)", kIdsStartupAuthSucceeded) + u"\n\n" + warning);
}

// A logon failure is "not recognised"; another failure shows the
// manager's error text when the provider gave one, else the code. Each is
// an error entry under LogEtcSetting's switch.
TEST_F(MenuStartTest, FailuresShowTheProvidersTextOrTheCode) {
  // LAST_MANAGE_MODE starts out missing, so the check near the end can show that failures do not
  // write it.
  SetModes(2, std::nullopt);
  // With this setting at 0 the three failures below are still logged.
  state_.log_man_setting = 0;
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  // An ASSERT inside the lambda leaves only the lambda; the test itself would go on to CloseBox.
  const auto press = [&] { ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok()); };

  // 1326 is the Windows code for a failed logon. Although the call fails, it is shown and logged
  // like a finger that did not match, with the string's number instead of 1326.
  scripted_->call_result = com::HRESULT_FROM_WIN32(1326);
  press();
  EXPECT_EQ(CloseBox(kIdsNotRecognised), MessageText(kIdsNotRecognised));
  // The provider gives no error text here, so the box shows the bare code.
  scripted_->call_result = com::E_FAIL;
  press();
  EXPECT_EQ(CloseBox(kIdsErrorOccurred), MessageText(kIdsErrorOccurred, Coded(0x80004005) + u"\n"));
  // The call still fails with E_FAIL, but now the provider's text and its own number 80040201 take
  // the place of 80004005, with no line break at the end.
  scripted_->errors.push_back({u"センサーがありません", static_cast<com::LONG>(0x80040201)});
  press();
  const std::u16string line = u"センサーがありません(80040201)";
  EXPECT_EQ(CloseBox(kIdsErrorOccurred), MessageText(kIdsErrorOccurred, line));
  ASSERT_TRUE(ui::PressKeysIn(window, 0, ui::kVkEscape).ok());
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
  EXPECT_FALSE(LastManageMode());
  EXPECT_EQ(scripted_->enable_evaluation, std::vector<com::LONG>(3, 0)) << "no filter option";

  const std::u16string category = Str(kIdsStartupAuthentication) + u"\n\n";
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, category + Coded(kIdsNotRecognised));
  EXPECT_EQ(entries[1].text, category + Coded(0x80004005));
  EXPECT_EQ(entries[2].text, category + line);
}

// Nobody recognised: the filter condition is the reason when level 0 was
// judged and the verdict rejects, or when fingers were excluded; else the
// plain refusal. The filter option switches the provider's evaluation on.
TEST_F(MenuStartTest, NobodyRecognisedNamesTheFilterWhenItWasTheReason) {
  SetModes(2, 2);
  SetDword(std::u16string(fixture::kSuiteRoot) + u"\\Filter", u"Enable", 1);
  scripted_->matched = false;
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  const ui::WindowHandle window = thread.WaitForWindow();
  struct Case {
    com::ULONG code;
    com::LONG excluded;
    bool filter_named;
    // What the log entry adds; the box shows the general filter text instead.
    std::u16string extra;
  };
  std::u16string rejected = Str(kIdsFilterRejected);
  // The four characters of "%08x" give way to the code in eight digits, here that of the first
  // case.
  rejected.replace(rejected.find(u"%08x"), 4, u"00000f11");
  std::u16string excluded = Str(kIdsFingersExcluded);
  excluded.replace(excluded.find(u"%d"), 2, u"3");
  // Each level is one hex digit, level 0 on the right. In 0xF11 levels 0 and 1 are both 1, so the
  // filter is named. In 0xF10 level 0 is 0, and the 1 of level 1 no longer counts unless fingers
  // were excluded. In 0xFF3 level 1 is F and does not reject.
  const Case cases[] = {
      {0xF11, 0, true, rejected},  // level 1 rejects, level 0 judged
      {0xF10, 0, false, u""},      // level 0 not judged
      {0xF10, 3, true, excluded},
      {0xFF3, 0, false, u""},      // level 1 not evaluated: passes
  };
  // One dialog serves all four cases, since a refusal leaves it open.
  for (const Case& c : cases) {
    scripted_->evaluation_code = c.code;
    scripted_->excluded = c.excluded;
    ASSERT_TRUE(ui::PostPress(ui::FindControl(window, kStartButton)).ok());
    const auto detail = c.filter_named ? std::optional(Str(kIdsFilterConditionMatched)) : std::nullopt;
    EXPECT_EQ(CloseBox(kIdsNotRecognised), MessageText(kIdsNotRecognised, detail)) << std::hex << c.code;
  }
  ASSERT_TRUE(ui::Press(ui::FindControl(window, kExitButton)).ok());
  EXPECT_EQ(thread.Result(), ui::kIdCancel);
  // Each of the four calls must have switched the evaluation on, not just the first.
  EXPECT_EQ(scripted_->enable_evaluation, std::vector<com::LONG>(std::size(cases), 1));
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].type, EventType::kWarning);
    std::u16string expected = Str(kIdsStartupAuthentication) + u"\n\n" + Coded(kIdsNotRecognised);
    if (!cases[i].extra.empty()) expected += u"\n\n" + cases[i].extra;
    EXPECT_EQ(entries[i].text, expected) << i;
  }
}

// Ctrl+Alt+Q asks for the emergency password from either page, the focus
// in a page's control or not.
TEST_F(MenuStartTest, TheHotKeyLeavesForTheEmergencyPasswordOnEitherPage) {
  for (const std::uint32_t last : {1u, 2u}) {
    SetModes(3, last);
    CMenuStart gate(state_, 0, Maker());
    ui::DialogThread thread([&] { return gate.DoModal(); });
    const ui::WindowHandle window = thread.WaitForWindow();
    // On the verification page the keys go to the edit box inside the page, otherwise to the
    // dialog's own start button, so both ways to the hot key are tried.
    const ui::WindowHandle target =
        last == 1 ? ui::GetDlgItem(Page(window, kUserNameEdit), kUserNameEdit) : ui::FindControl(window, kStartButton);
    ASSERT_TRUE(ui::PressKeysIn(target, ui::kModControl | ui::kModAlt, 'Q').ok());
    EXPECT_EQ(thread.Result(), kEmergencyPasswordAsked) << last;
  }
  // The hot key must work without tabs too, here with the keys sent to the dialog window itself.
  SetModes(1, std::nullopt);
  CMenuStart gate(state_, 0, Maker());
  ui::DialogThread thread([&] { return gate.DoModal(); });
  ASSERT_TRUE(ui::PressKeysIn(thread.WaitForWindow(), ui::kModControl | ui::kModAlt, 'Q').ok());
  EXPECT_EQ(thread.Result(), kEmergencyPasswordAsked);
  // Leaving by the hot key must not start a verification or an identification.
  EXPECT_TRUE(scripted_->calls.empty());
}

}  // namespace
}  // namespace torven::useradmin
