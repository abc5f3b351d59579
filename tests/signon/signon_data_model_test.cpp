/*
 * Checks the in-memory sign-on model: path lookup and conflicts, id assignment, fill values with
 * their change flags, and the tables that turn fill types, keys and trigger messages into codes
 * and back. The fixture's container owns one registrant, and Add stores registrations there and
 * hands back the stored object, so later edits in a test act on the container's own data. Steps
 * within a test build on one another: ids, list positions and flags left by earlier lines decide
 * what later lines expect. Flags are cleared just before the step whose effect on them is
 * measured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_user.h"
#include "signon/data/fill_vocabulary.h"
#include "signon/data/url_match.h"
#include "signon/data/vx_data.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::signon {
namespace {

// Narrows each UTF-16 unit to one char, which is right only for ASCII; it serves just to label
// failures.
std::string Utf8(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// A container with one registrant holding the given registrations.
class RegistrantTest : public ::testing::Test {
 protected:
  // An id of 0 asks for the registrant's next free one. The local app ends with the call, so the
  // returned pointer is to the registration the container holds.
  CVxAppData* Add(std::int32_t type, std::u16string_view path, std::uint32_t id = 0) {
    CVxAppData app;
    app.SetAppType(type);
    app.SetAppPath(path);
    app.SetAppID(id != 0 ? id : user_->NextFreeID());
    return user_->AddOrReplace(app, u"");
  }

  // Must stay declared before user_, whose initializer calls into it; user_ is a plain pointer to
  // what this container holds.
  CVxData data_;
  CVxUserData* user_ = data_.AddUser(data_.MakeUser(u"alice"));
};

TEST_F(RegistrantTest, LookupAndConflictFollowTheStoredPathsRules) {
  // The stored set pairs starred with unstarred paths for both programs (type 1) and web pages
  // (type 0), plus one starred path of type -1. Tabs separate the parts of a program path that
  // names a dialog.
  Add(1, u"*\\app.exe");
  Add(1, u"C:\\Tools\\exact.exe\tDialog\tLogin");
  Add(0, u"*https://bank.example/login");
  Add(0, u"http://plain.example/");
  Add(-1, u"*odd");

  struct Case {
    std::u16string key;
    std::u16string found;  // stored path, empty for none
  };
  const Case lookups[] = {
      // A program suffix in any case; a key that is an end of the rest.
      {u"D:\\Programs\\APP.EXE", u"*\\app.exe"},
      {u"p.exe", u"*\\app.exe"},
      // Exact paths only exactly, letter case apart, without the star.
      {u"c:\\tools\\EXACT.exe\tDialog\tLogin", u"C:\\Tools\\exact.exe\tDialog\tLogin"},
      {u"X:\\C:\\Tools\\exact.exe\tDialog\tLogin", u""},
      {u"HTTP://PLAIN.EXAMPLE/", u"http://plain.example/"},
      {u"http://plain.example/more", u""},
      // Web prefix both ways, on the same scheme, host and port.
      {u"https://bank.example/login/step2?x=1", u"*https://bank.example/login"},
      {u"https://BANK.example:443/log", u"*https://bank.example/login"},
      {u"https://bank.example", u"*https://bank.example/login"},
      {u"https://bank.example.evil.net/login", u""},
      {u"https://bank.example@evil.net/login", u""},
      {u"https://bank.example:8443/login", u""},
      {u"http://bank.example/login", u""},
      {u"https://bank.exampl", u""},
      // Neither a program nor a web page: never partial.
      {u"odd", u""},
      {u"*ODD", u"*odd"},
  };
  for (const Case& c : lookups) {
    const CVxAppData* found = user_->Lookup(c.key, true);
    EXPECT_EQ(found != nullptr ? found->AppPath() : u"", c.found) << Utf8(c.key);
  }
  // This path ends in the starred suffix and would match above; with the second argument false the
  // star rule is off and nothing is found.
  EXPECT_EQ(user_->Lookup(u"D:\\Programs\\app.exe", false), nullptr);

  struct Conflict {
    // skip names a stored path to leave out, compared without letter case: "*\APP.exe" excludes
    // "*\app.exe", so the third row finds nothing. An entry being edited can thus be checked
    // without colliding with itself.
    std::u16string path, skip;
    bool exact;
    std::u16string found;
  };
  const Conflict conflicts[] = {
      {u"\\APP.EXE", u"", true, u"*\\app.exe"},
      {u"E:\\other\\app.exe", u"", true, u"*\\app.exe"},
      {u"E:\\other\\app.exe", u"*\\APP.exe", true, u""},
      // An unstarred path collides partially only when exact is clear.
      {u"C:\\Tools\\exact.exe\tDialog\tLogin2", u"", true, u""},
      {u"Tools\\exact.exe\tDialog\tLogin", u"", false, u"C:\\Tools\\exact.exe\tDialog\tLogin"},
      {u"http://plain.example/deeper", u"", false, u"http://plain.example/"},
      {u"https://bank.example/login/x", u"", true, u"*https://bank.example/login"},
      {u"https://evil.example/login", u"", false, u""},
  };
  for (const Conflict& c : conflicts) {
    // A starred stored path still matches partially when exact is set, as the first and seventh
    // rows show. Unstarred web paths follow the flag too: "/deeper" collides with plain.example
    // here, though Lookup refused a longer URL on that host.
    const CVxAppData* found = user_->FindConflict(c.path, c.skip, c.exact);
    EXPECT_EQ(found != nullptr ? found->AppPath() : u"", c.found) << Utf8(c.path);
  }
}

TEST(PartialWebMatchTest, NeedsAnAbsoluteUrlWithAHostAndAValidPort) {
  // Port 80 is the http default, so it equals the missing port on the other side, and "/" begins
  // "/a".
  EXPECT_TRUE(PartialWebMatch(u"http://h.example:80/a", u"http://H.EXAMPLE/"));
  EXPECT_TRUE(PartialWebMatch(u"ftp://h:21/a", u"ftp://h:21"));
  // No default port is filled in for ftp, so a missing port differs from 21 even though the
  // explicit pair above matches.
  EXPECT_FALSE(PartialWebMatch(u"ftp://h/a", u"ftp://h:21"));
  EXPECT_FALSE(PartialWebMatch(u"h.example/a", u"h.example/"));
  // Identical strings are not enough: an empty host fails before the paths matter, and so do the
  // bad ports below, 99999 being above 65535 and "8x" not a number.
  EXPECT_FALSE(PartialWebMatch(u"http:///a", u"http:///"));
  EXPECT_FALSE(PartialWebMatch(u"http://h:99999/", u"http://h:99999/"));
  EXPECT_FALSE(PartialWebMatch(u"http://h:8x/", u"http://h:8x/"));
  // Colons inside the brackets belong to the IPv6 host, so the port is read after the closing
  // bracket. The next line then compares the default 80 with 8080.
  EXPECT_TRUE(PartialWebMatch(u"http://[::1]:8080/x", u"http://[::1]:8080"));
  EXPECT_FALSE(PartialWebMatch(u"http://[::1]/x", u"http://[::1]:8080"));
}

TEST_F(RegistrantTest, IdsAreTheSmallestFreeOnes) {
  Add(1, u"a", 1);
  Add(1, u"b", 2);
  Add(1, u"d", 4);
  // Ids 1, 2 and 4 are held, so the gap at 3 is used before 5.
  EXPECT_EQ(user_->NextFreeID(), 3u);
  EXPECT_EQ(Add(1, u"c")->appID(), 3u);

  // A registration read with an id another holds gets the smallest free one.
  struct Case {
    std::vector<std::uint32_t> held;
    std::uint32_t read, assigned;
  };
  // Id 2 is held in the first two cases and gives way to the smallest gap: 3 beside {1, 2}, but 1
  // beside {2}. A free 5 is kept although 1 is free, and 0 counts as no id, so beside {1} it
  // becomes 2.
  for (const Case& c : {Case{{1, 2}, 2, 3}, Case{{2}, 2, 1}, Case{{2}, 5, 5}, Case{{1}, 0, 2}}) {
    CVxUserData registrant(u"r", &data_.ProcessRecords());
    for (const std::uint32_t id : c.held) {
      auto app = std::make_unique<CVxAppData>();
      app->SetAppID(id);
      // Gives each id its own one-letter path, such as "b" for 1 and "c" for 2, so the held
      // registrations differ in path as well as id.
      app->SetAppPath(std::u16string(1, static_cast<char16_t>(u'a' + id)));
      registrant.AddRead(std::move(app));
    }
    CVxAppData read;
    read.SetAppID(c.read);
    // Changes the id in place; read itself has not been added to the registrant.
    registrant.AssignID(read);
    EXPECT_EQ(read.appID(), c.assigned) << c.read;
  }

  // Removing frees the id, drops the process record and is a change.
  user_->ClearChanged();
  ASSERT_TRUE(data_.ProcessRecords().contains(2));
  // Paths are matched without letter case, so "B" removes "b"; the second attempt below finds
  // nothing left and returns false.
  EXPECT_TRUE(user_->Remove(u"B"));
  EXPECT_TRUE(user_->changed);
  EXPECT_FALSE(data_.ProcessRecords().contains(2));
  EXPECT_EQ(user_->NextFreeID(), 2u);
  EXPECT_FALSE(user_->Remove(u"b"));
}

TEST_F(RegistrantTest, FillValuesAreNumberedUpdatedAndMovedWithTheirControls) {
  CVxAppData* app = Add(1, u"prog");
  ASSERT_NE(app->ProcessRecord(), nullptr);
  // A program registration starts with one monitored message: 272 is 0x110, which the vocabulary
  // test below names WM_INITDIALOG. A web registration starts with none.
  EXPECT_EQ(app->ProcessRecord()->MonitorData, std::vector<std::uint32_t>{272});
  EXPECT_EQ(Add(0, u"http://web/")->ProcessRecord()->MonitorData.size(), 0u);

  // Type 3 twice on one key updates one record; type 2 twice appends two.
  app->SetFillValue(u"10,10:1001", u"id", u"alice", kFillText, false);
  app->SetFillValue(u"10,10:1001", u"id", u"bob", kFillText, false);
  app->SetFillValue(u"k", u"", u"Tab", kFillKey, false);
  app->SetFillValue(u"k", u"", u"Tab", kFillKey, false);
  ASSERT_EQ(app->FillValues().size(), 3u);
  EXPECT_EQ(app->FillValues()[0]->ControlData(), u"bob");
  // Each fill value has its own entry in the process record: one for the updated text and two for
  // the repeated key, three in both lists.
  EXPECT_EQ(app->ProcessRecord()->ProcData.size(), 3u);

  // Numbered key events: 1, 2, 3; with 2 removed, the next gets 2 again.
  for (int i = 0; i < 3; ++i) app->SetFillValue(u"enter", u"", u"Enter", kFillKey, true);
  std::vector<std::u16string> keys;
  for (const auto& value : app->FillValues()) keys.push_back(value->ControlID());
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"10,10:1001", u"k", u"k", u"enter*1", u"enter*2", u"enter*3"}));
  // Registration and process record carry separate flags; both are cleared so that the removal
  // must set each.
  app->ClearChanged();
  app->ProcessRecord()->ClearChanged();
  // 0 reports a removal and 1 that there was nothing to remove. Passing true makes the search take
  // the full numbered key.
  ASSERT_EQ(app->RemoveFillValue(app->FindFillValue(u"enter*2", true)), 0);
  EXPECT_TRUE(app->changed);
  EXPECT_TRUE(app->ProcessRecord()->changed);
  EXPECT_EQ(app->RemoveFillValue(nullptr), 1);
  EXPECT_EQ(app->SetFillValue(u"enter", u"", u"Enter", kFillKey, true)->ControlID(), u"enter*2");

  // Moving swaps value and control; impossible moves give -1 and no change.
  app->ClearChanged();
  // With six values the indexes run from 0 to 5. The four refusals are a step of two, a step
  // before the start, a step past the end, and a start outside the list even though its target, 5,
  // exists.
  EXPECT_EQ(app->MoveFillValue(0, 2), -1);
  EXPECT_EQ(app->MoveFillValue(0, -1), -1);
  EXPECT_EQ(app->MoveFillValue(5, 1), -1);
  EXPECT_EQ(app->MoveFillValue(6, -1), -1);
  EXPECT_FALSE(app->IsChanged());
  // The result is the value's new index. The process record's entries must move with it, since the
  // two lists are matched by position.
  EXPECT_EQ(app->MoveFillValue(0, 1), 1);
  EXPECT_TRUE(app->changed);
  EXPECT_EQ(app->FillValues()[1]->ControlID(), u"10,10:1001");
  EXPECT_EQ(app->ProcessRecord()->ProcData[1]->ControlID, u"10,10:1001");

  // A base-key search skips key events; clearing marks only what held a value.
  EXPECT_EQ(app->FindFillValue(u"enter", false), nullptr);
  EXPECT_EQ(app->FindFillValue(u"10,10:1001", false), app->FillValues()[1].get());
  app->ClearChanged();
  // Each value still held text here (bob, Tab or Enter), so each one ends up empty and marked.
  app->ClearValues();
  for (const auto& value : app->FillValues()) {
    EXPECT_TRUE(value->ControlData().IsEmpty());
    EXPECT_TRUE(value->changed);
  }
}

TEST_F(RegistrantTest, SettersMarkOnlyRealChangesAndCopiesAreDeep) {
  CVxAppData* app = Add(1, u"prog");
  app->SetFillValue(u"pw", u"Password", u"secret", kFillPassword, false);
  app->ClearChanged();
  // Both setters store what is already there, a fresh registration's name being empty, so neither
  // counts as a change.
  app->SetAppPath(u"prog");
  app->SetAppName(u"");
  EXPECT_FALSE(app->IsChanged());
  app->SetAppName(u"Prog");
  EXPECT_TRUE(app->changed);

  CVxAppData copy;
  copy.CopyFrom(*app);
  EXPECT_EQ(copy.AppName(), u"Prog");
  ASSERT_EQ(copy.FillValues().size(), 1u);
  EXPECT_EQ(copy.FillValues()[0]->ControlData(), u"secret");
  EXPECT_EQ(copy.ProcessRecord(), nullptr);  // outside the container
  copy.SetAppPath(u"renamed");
  // The second argument is the path being replaced. The renamed copy takes the place of "prog", so
  // the old path stops resolving and the count stays at one.
  const CVxAppData* stored = user_->AddOrReplace(copy, u"prog");
  EXPECT_EQ(user_->Lookup(u"prog", false), nullptr);
  EXPECT_EQ(user_->Lookup(u"RENAMED", false), stored);
  EXPECT_EQ(user_->Registrations().size(), 1u);
}

TEST(CurrentUserTest, IsTheProcessUserOrABackslash) {
  testing::ScopedMachineRoot root;
  // Must come before CurrentUser is first asked, so that the lookup fails and the fallback name is
  // used. Windows does not allow a backslash in an account name, so it cannot equal a real one.
  platform::FailProcessUserForTesting(1, 1245);
  CVxData data;
  EXPECT_EQ(data.CurrentUser()->UserName(), u"\\");
  // A second request returns the same registrant instead of adding another, which the count below
  // confirms.
  EXPECT_EQ(data.CurrentUser(), data.CurrentUser());
  EXPECT_EQ(data.Users().size(), 1u);
}

TEST(FillVocabularyTest, NamesAndCodesBothWays) {
  EXPECT_EQ(GetFillTypeCode(u"Input Password_V01"), 32);
  // Names are matched with their exact letter case. Unknown names give -1 here, kKeyNotFound for
  // keys, and unknown codes give an empty name.
  EXPECT_EQ(GetFillTypeCode(u"input password"), -1);
  EXPECT_EQ(GetFillTypeName(103), u"Input Text_Char");
  EXPECT_EQ(GetFillTypeName(5), u"");
  EXPECT_EQ(GetVirtualKeyCode(u"Page Up"), 0x21u);
  EXPECT_EQ(GetVirtualKeyCode(u"enter"), kKeyNotFound);
  EXPECT_EQ(GetVirtualKeyCode(u"F12"), 0x7Bu);
  EXPECT_EQ(GetKeyName(0x5A), u"Z");
  EXPECT_EQ(GetKeyName(0x07), u"");
  ASSERT_EQ(KeyNames().size(), 66u);
  EXPECT_EQ(KeyNames().front().name, u"0");
  EXPECT_EQ(KeyNames().back().name, u"Space");
  EXPECT_EQ(GetTriggerMessageId(u"WM_SHOWWINDOW"), 0x18);
  // A real Windows message, but not one the trigger table lists.
  EXPECT_EQ(GetTriggerMessageId(u"WM_CLOSE"), -1);
  EXPECT_EQ(GetTriggerMessageName(0x110), u"WM_INITDIALOG");
}

}  // namespace
}  // namespace torven::signon
