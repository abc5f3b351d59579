// Keys: opening and creating by path, names without regard to case, deleting
// keys and trees, handles of deleted keys, last-write times.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "tests/platform/registry/registry_fixture.h"

namespace torven::platform::registry {
namespace {

using testing::Read;
using testing::RegistryTest;

using KeyTest = RegistryTest;

// Names of all subkeys, in enumeration order.
std::vector<std::u16string> SubkeyNames(const Key& key) {
  std::vector<std::u16string> names;
  // The loop has no count to go by and ends at the first failing call, so an error other than the
  // end of the list also just shortens the result.
  for (std::uint32_t index = 0;; ++index) {
    char16_t name[kMaxKeyNameLength + 1];
    // The length goes in as the buffer's capacity, terminator included, and comes back as the
    // name's length. It must be set anew each round, or a short name would shrink the room for the
    // next one.
    std::uint32_t length = kMaxKeyNameLength + 1;
    if (!key.EnumKey(index, name, &length).ok()) return names;
    names.emplace_back(name, length);
  }
}

TEST_F(KeyTest, CreateReportsWhetherTheKeyIsNewAndMakesIntermediateKeys) {
  Disposition disposition{};
  auto created = Key::Create(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI", Access::kAll, &disposition);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(disposition, Disposition::kCreatedNew);
  // Just the full path was asked for, so finding its parent shows that the missing levels were
  // made on the way.
  EXPECT_TRUE(Key::Open(Hive::kLocalMachine, "Software\\NORTAVI", Access::kRead).ok());

  // The disposition still holds kCreatedNew from the first call, so the second call must have
  // written it for the next check to pass.
  auto again = Key::Create(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI", Access::kRead, &disposition);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(disposition, Disposition::kOpenedExisting);
}

TEST_F(KeyTest, LookupIgnoresCaseAndEnumerationKeepsTheOriginalCase) {
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\NORTAVI\\BioAPI", Access::kAll).ok());
  auto found = Key::Open(Hive::kLocalMachine, "SOFTWARE\\Nortavi\\bioapi", Access::kRead);
  ASSERT_TRUE(found.ok()) << found.error();

  auto software = Key::Open(Hive::kLocalMachine, "software", Access::kRead);
  ASSERT_TRUE(software.ok());
  EXPECT_EQ(SubkeyNames(*software), std::vector<std::u16string>{u"NORTAVI"});

  // Creating under another case opens the same key and keeps the first case.
  Disposition disposition{};
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "SOFTWARE\\nortavi", Access::kRead, &disposition).ok());
  EXPECT_EQ(disposition, Disposition::kOpenedExisting);
  // The handle was opened before the second Create, so this also shows that the existing entry was
  // not renamed under it.
  EXPECT_EQ(SubkeyNames(*software), std::vector<std::u16string>{u"NORTAVI"});
}

TEST_F(KeyTest, NamesFoldBeyondAscii) {
  // One pair of names and whether they must reach the same entry. The table covers alphabets whose
  // capitals lie at a fixed distance as well as ranges where capital and small letters alternate.
  // There a wrong parity rule would join neighbours such as U+0101 and U+0102.
  struct Case {
    std::u16string created;
    std::u16string looked_up;
    bool same;
  };
  const Case cases[] = {
      {u"Ärger", u"äRGER", true},
      {u"ΣΟΦΙΑ", u"σοφια", true},
      {u"ΟΔΟΣ", u"οδος", true},          // final sigma folds like sigma
      {u"Москва", u"МОСКВА", true},
      {u"\u212A", u"k", true},           // Kelvin sign
      {u"\u1E9E", u"\u00DF", true},      // capital and small sharp s
      {u"\U00010400", u"\U00010428", true},  // Deseret, outside the BMP
      {u"Stra\u00DFe", u"STRASSE", false},   // no multi-letter folding
      {u"\u0130", u"i", false},              // dotted capital I has no simple folding
      {u"\u0100", u"\u0101", true},         // A and a with macron: capital and small alternate
      {u"\u0142", u"\u0141", true},         // small and capital L with stroke, from an odd start
      {u"\u0101", u"\u0102", false},        // a with macron is no A with breve
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.looked_up.begin(), c.looked_up.end()));
    auto parent = Key::Create(Hive::kCurrentUser, u"Fold\\" + c.created, Access::kAll);
    ASSERT_TRUE(parent.ok());
    auto found = Key::Open(Hive::kCurrentUser, u"Fold\\" + c.looked_up, Access::kRead);
    // The last part of the path is what differs, so the result depends on the folding of that one
    // name.
    EXPECT_EQ(found.ok(), c.same) << found.error();
    // The same pair is tried again as a value name, because keys and values must agree on what
    // counts as one name.
    ASSERT_TRUE(parent->SetDword(c.created, 1).ok());
    std::uint32_t value = 0;
    EXPECT_EQ(parent->GetDword(c.looked_up, &value).ok(), c.same);
    // The whole "Fold" branch goes after each pair, so a key left by an earlier case cannot answer
    // a later lookup.
    ASSERT_TRUE(Key::Open(Hive::kCurrentUser, "", Access::kAll)->DeleteTree(u"Fold").ok());
  }
}

TEST_F(KeyTest, SubkeysEnumerateSortedWithoutRegardToCase) {
  auto parent = Key::Create(Hive::kLocalMachine, "Sorted", Access::kAll);
  ASSERT_TRUE(parent.ok());
  // The names are created in the reverse of the expected order, so returning them as inserted
  // would fail.
  for (const char* name : {"gamma", "Beta", "ALPHA2", "alpha"}) {
    ASSERT_TRUE(Key::Create(*parent, name, Access::kRead).ok());
  }
  // Plain code unit order would put the capitals first: ALPHA2, Beta, alpha, gamma. Ignoring case,
  // "alpha" comes before "ALPHA2" because it is its prefix.
  EXPECT_EQ(SubkeyNames(*parent), (std::vector<std::u16string>{u"alpha", u"ALPHA2", u"Beta", u"gamma"}));
}

TEST_F(KeyTest, MalformedPathsAndNamesAreRejected) {
  const std::string longest(kMaxKeyNameLength, 'k');
  struct Case {
    const char* label;
    std::string path;
    Win32Error expected;
  };
  // Accepted paths are listed with kSuccess next to the rejected ones. A single separator at the
  // end is tolerated, a second one makes an empty name. The NUL case passes its length of 3, since
  // a plain literal would end at the NUL and become "A". In the UTF-8 case the byte C3 opens a
  // two-byte sequence that "(" cannot complete.
  const Case cases[] = {
      {"empty name inside", "A\\\\B", kErrorInvalidParameter},
      {"leading separator", "\\A", kErrorInvalidParameter},
      {"two trailing separators", "A\\\\", kErrorInvalidParameter},
      {"one trailing separator", "A\\", kSuccess},
      {"longest name", longest, kSuccess},
      {"name too long", longest + "k", kErrorInvalidParameter},
      {"NUL inside", std::string("A\0B", 3), kErrorInvalidParameter},
      {"not UTF-8", "A\xC3(", kErrorInvalidParameter},
      {"spaces and punctuation", " odd ; [name] = \"x\" ", kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Key::Create(Hive::kLocalMachine, c.path, Access::kAll).error(), c.expected);
  }
  // 0xD800 is the first half of a surrogate pair and must be followed by a second half; "B" is
  // none. The explicit length of 3 is needed because the array has no terminator.
  const char16_t unpaired[] = {u'A', 0xD800, u'B'};
  EXPECT_EQ(Key::Create(Hive::kLocalMachine, std::u16string_view(unpaired, 3), Access::kAll).error(),
            kErrorInvalidParameter);
  std::string deep = "d";
  // The string starts with one level, so the loop adds kMaxPathDepth - 1 more and ends exactly at
  // the limit. The extra "\\d" in the check below goes one past it.
  for (std::uint32_t level = 1; level < kMaxPathDepth; ++level) deep += "\\d";
  // None of these keys exist, so getting kErrorInvalidParameter rather than kErrorFileNotFound
  // shows that the depth limit takes precedence over the lookup.
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, deep + "\\d", Access::kRead).error(), kErrorInvalidParameter);
}

TEST_F(KeyTest, OpeningWhatIsMissingGivesNotFound) {
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Missing", Access::kRead).error(), kErrorFileNotFound);
  auto parent = Key::Create(Hive::kLocalMachine, "Present", Access::kAll);
  ASSERT_TRUE(parent.ok());
  // The first part of the path is already missing, which gives the same error as a missing last
  // part.
  EXPECT_EQ(Key::Open(*parent, "Missing\\Deeper", Access::kRead).error(), kErrorFileNotFound);
  // An empty path opens the parent key itself a second time.
  EXPECT_TRUE(Key::Open(*parent, "", Access::kRead).ok());
}

TEST_F(KeyTest, DeleteKeyRefusesWhileSubkeysRemainAndDeleteTreeRemovesEverything) {
  auto root = Key::Create(Hive::kLocalMachine, "Tree", Access::kAll);
  ASSERT_TRUE(root.ok());
  auto child = Key::Create(*root, "Child\\Grandchild", Access::kAll);
  ASSERT_TRUE(child.ok());
  ASSERT_TRUE(child->SetDword("v", 7).ok());

  EXPECT_EQ(root->DeleteKey("Child").error(), kErrorAccessDenied);
  // A refused deletion must leave the subtree untouched, down to the grandchild.
  EXPECT_TRUE(Key::Open(*root, "child\\grandchild", Access::kRead).ok());

  EXPECT_EQ(root->DeleteKey("Missing").error(), kErrorFileNotFound);
  EXPECT_EQ(root->DeleteTree("Missing").error(), kErrorFileNotFound);
  EXPECT_TRUE(root->DeleteTree("CHILD").ok());
  EXPECT_EQ(Key::Open(*root, "Child", Access::kRead).error(), kErrorFileNotFound);

  // Recreated under the same name, the key starts empty.
  auto recreated = Key::Create(*root, "Child\\Grandchild", Access::kAll);
  ASSERT_TRUE(recreated.ok());
  // The old Grandchild held "v". Finding it here would mean that deleting the tree had left values
  // behind for a new key of the same name to pick up.
  EXPECT_EQ(Read(*recreated, "v"), std::nullopt);
}

TEST_F(KeyTest, DeleteKeyWithEmptyPathDeletesTheKeyItselfAndTreeEmptiesIt) {
  auto key = Key::Create(Hive::kLocalMachine, "Self\\Inner", Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetDword("v", 1).ok());
  auto outer = Key::Open(Hive::kLocalMachine, "Self", Access::kAll);
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(outer->SetDword("kept?", 1).ok());

  // With an empty path DeleteTree clears out the subkeys and values but keeps the key, which is
  // why the same handle can still be queried for its counts below.
  EXPECT_TRUE(outer->DeleteTree("").ok());
  EXPECT_TRUE(Key::Open(Hive::kLocalMachine, "Self", Access::kRead).ok());
  auto info = outer->QueryInfo();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->subkey_count, 0u);
  EXPECT_EQ(info->value_count, 0u);

  // This works only after the tree has been emptied: with "Inner" still there DeleteKey would be
  // refused, as for any key with subkeys.
  EXPECT_TRUE(outer->DeleteKey("").ok());
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Self", Access::kRead).error(), kErrorFileNotFound);
  // The root of a hive cannot be deleted, even through a handle opened with full access.
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "", Access::kAll)->DeleteKey("").error(), kErrorAccessDenied);
}

TEST_F(KeyTest, EveryCallOnADeletedKeyAnswersKeyDeleted) {
  auto key = Key::Create(Hive::kLocalMachine, "Doomed", Access::kAll);
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(key->SetDword("v", 1).ok());
  // The key is deleted through another handle, so the old one gets no direct notice and must find
  // out on its next call.
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "", Access::kAll)->DeleteTree("Doomed").ok());
  // A new key of the same name is another key to the old handle.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Doomed", Access::kAll).ok());

  std::uint32_t size = 0;
  std::uint32_t value = 0;
  char16_t name[8];
  std::uint32_t length = 8;
  const std::uint8_t byte = 1;
  // Were the handle resolved by its path, this would reach the new "Doomed" key and report a
  // missing value. The distinct error shows that the handle is bound to the key it was opened on.
  EXPECT_EQ(key->QueryValue("v", nullptr, nullptr, &size).error(), kErrorKeyDeleted);
  EXPECT_EQ(key->SetValue("v", kRegBinary, {&byte, 1}).error(), kErrorKeyDeleted);
  EXPECT_EQ(key->GetDword("v", &value).error(), kErrorKeyDeleted);
  EXPECT_EQ(key->EnumKey(0, name, &length).error(), kErrorKeyDeleted);
  EXPECT_EQ(key->EnumValue(0, name, &length, nullptr, nullptr, nullptr).error(), kErrorKeyDeleted);
  EXPECT_EQ(key->QueryInfo().error(), kErrorKeyDeleted);
  EXPECT_EQ(key->DeleteValue("v").error(), kErrorKeyDeleted);
  EXPECT_EQ(key->DeleteTree("").error(), kErrorKeyDeleted);
  // Even the empty path, which otherwise reopens the handle's own key, must not lead to the new
  // key of that name.
  EXPECT_EQ(Key::Open(*key, "", Access::kRead).error(), kErrorKeyDeleted);
  EXPECT_EQ(Key::Create(*key, "Sub", Access::kAll).error(), kErrorKeyDeleted);
}

TEST_F(KeyTest, AMovedFromHandleIsInvalid) {
  auto key = Key::Create(Hive::kLocalMachine, "Moved", Access::kAll);
  ASSERT_TRUE(key.ok());
  // The move empties the Key inside the result object, but the result itself remains, so the empty
  // handle can still be called below.
  Key taken = std::move(*key);
  EXPECT_TRUE(taken.SetDword("v", 1).ok());
  std::uint32_t size = 0;
  // The moved-from handle is used on purpose.
  EXPECT_EQ(key->QueryValue("v", nullptr, nullptr, &size).error(), kErrorInvalidHandle);
  // An empty handle used as a parent answers kErrorInvalidHandle too, which keeps it distinct from
  // a handle whose key was deleted.
  EXPECT_EQ(Key::Open(*key, "", Access::kRead).error(), kErrorInvalidHandle);
}

TEST_F(KeyTest, LastWriteTimeFollowsChangesOfValuesAndSubkeys) {
  // The second argument is the file time that the registry stamps on its changes. The steps below
  // move it by 1, so each expected time belongs to exactly one operation.
  FakeClock clock(1000, 133000000000000000ULL);
  auto key = Key::Create(Hive::kCurrentUser, "Timed", Access::kAll);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->QueryInfo()->last_write_time, 133000000000000000ULL);

  clock.SetFileTime(133000000000000001ULL);
  ASSERT_TRUE(key->SetDword("v", 1).ok());
  EXPECT_EQ(key->QueryInfo()->last_write_time, 133000000000000001ULL);

  clock.SetFileTime(133000000000000002ULL);
  ASSERT_TRUE(Key::Create(*key, "Child", Access::kAll).ok());
  // Creating a subkey counts as a change of its parent, as does deleting one further down.
  EXPECT_EQ(key->QueryInfo()->last_write_time, 133000000000000002ULL);

  clock.SetFileTime(133000000000000003ULL);
  ASSERT_TRUE(key->DeleteKey("Child").ok());
  EXPECT_EQ(key->QueryInfo()->last_write_time, 133000000000000003ULL);

  // Reading changes nothing.
  clock.SetFileTime(133000000000000004ULL);
  EXPECT_TRUE(Read(*key, "v").has_value());
  // The clock stands at ...004 by now, so a read that touched the key would show here as a time
  // later than ...003.
  EXPECT_EQ(key->QueryInfo()->last_write_time, 133000000000000003ULL);
}

TEST_F(KeyTest, HivesAreSeparate) {
  auto machine = Key::Create(Hive::kLocalMachine, "Shared\\Name", Access::kAll);
  ASSERT_TRUE(machine.ok());
  EXPECT_EQ(machine->hive(), Hive::kLocalMachine);
  // The path exists in the machine hive at this moment, so a lookup that mixed up the hives would
  // succeed.
  EXPECT_EQ(Key::Open(Hive::kCurrentUser, "Shared\\Name", Access::kRead).error(), kErrorFileNotFound);
  EXPECT_TRUE(std::filesystem::exists(root() / "registry" / "machine.db"));
  ASSERT_TRUE(Key::Create(Hive::kCurrentUser, "Mine", Access::kAll).ok());
  // The user hive is a file named after the effective user ID: for user 1000 it is users/1000.db.
  EXPECT_TRUE(std::filesystem::exists(root() / "registry" / "users" / (std::to_string(geteuid()) + ".db")));
}

TEST_F(KeyTest, AnUnreadableDatabaseGivesBadDbAndLeavesTheOtherHiveAlone) {
  std::filesystem::create_directories(root() / "registry");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the registry opens the file. A run of "x" is no valid database.
  std::ofstream(root() / "registry" / "machine.db") << std::string(4096, 'x');
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "", Access::kRead).error(), kErrorBadDb);
  // Create must report the damage as well, rather than replace the file with a fresh database.
  EXPECT_EQ(Key::Create(Hive::kLocalMachine, "New", Access::kAll).error(), kErrorBadDb);
  EXPECT_TRUE(Key::Create(Hive::kCurrentUser, "Unharmed", Access::kAll).ok());
}

}  // namespace
}  // namespace torven::platform::registry
