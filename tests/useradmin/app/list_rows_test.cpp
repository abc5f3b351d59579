// The main window's rows: the twelve cell texts a record gives (the
// program's strings from the satellite), the password column that stays
// empty, and the sort by UTF-16 code units.
#include "useradmin/TrvUserAdmin/list_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

// Domain, authority, finger and verify vary from case to case; the other fields Record sets are
// fixed and come back as literals in the expected rows, so a change to them here must be made
// there too.
class ListRowsTest : public fixture::UtilitiesTest {
 protected:
  static TrvDbRecord Record(std::u16string_view domain, std::uint16_t authority, std::uint16_t finger,
                            std::uint16_t verify) {
    TrvDbRecord record;
    record.recordId = 42;
    record.securityLevel = 3;
    record.verifyEnabled = verify;
    record.authority = authority;
    record.fingerPosition = finger;
    EXPECT_TRUE(record.accountName.Assign(u"alice"));
    EXPECT_TRUE(record.domainName.Assign(domain));
    EXPECT_TRUE(record.personName.Assign(u"山田 花子"));
    EXPECT_TRUE(record.comment.Assign(u"受付"));
    // A password is stored so that the empty cell at index 9 proves it was left out, not that
    // there was none to copy.
    EXPECT_TRUE(record.password.Assign(u"Secret#1"));
    return record;
  }
  static std::vector<std::u16string> Cells(const ListRow& row) {
    std::vector<std::u16string> cells;
    for (const SecureString& cell : row.cells) cells.emplace_back(cell.view());
    return cells;
  }
};

TEST_F(ListRowsTest, ARecordGivesTheTextsOfItsColumns) {
  const std::u16string local = Str(kIdsThisComputerSuffix);
  const std::u16string admin = Str(kIdsAdministrator);
  const std::u16string general = Str(kIdsGeneralUser);
  const std::u16string yes = Str(kIdsMarkYes);
  const std::u16string no = Str(kIdsMarkNo);
  // The marks are pinned as literals because the expected cells below are themselves read with
  // Str; a wrong string there would otherwise match itself.
  ASSERT_EQ(yes, u"○");
  ASSERT_EQ(no, u"×");
  struct Case {
    const char* name;
    std::u16string domain;
    std::uint16_t authority, finger, verify;
    bool usable;
    // Columns 2 to 6 and 10; the others are the record's as they stand.
    std::u16string logon_to, rights, finger_name, one_to_one, one_to_n, directory;
  };
  // Authority 0 and 1 have names, as do fingers 0 and 9 here; 2, 10 and 0xFFFF give empty cells.
  // The 1:1 mark follows verify (1 gives ○, 0 gives ×, 2 gives nothing), while the 1:N mark
  // follows the usable flag alone, so the third case has an empty 1:1 cell beside a ○. The
  // directory cell is 1 only for the domain with dots.
  const Case cases[] = {
      {"local administrator", u"\\localhost\\", 0, 0, 1, true, local, admin, Str(kIdsRightThumb), yes, yes, u"0"},
      {"dotted domain, general user", u"corp.example.com", 1, 9, 0, false, u"corp.example.com", general,
       Str(kIdsLeftLittleFinger), no, no, u"1"},
      {"plain domain, damaged fields", u"CORP", 2, 10, 2, true, u"CORP", u"", u"", u"", yes, u"0"},
      {"only exactly \\localhost\\ is this computer", u"\\LOCALHOST\\", 0xFFFF, 0xFFFF, 1, true, u"\\LOCALHOST\\", u"",
       u"", yes, yes, u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ListRow row = MakeListRow(Record(c.domain, c.authority, c.finger, c.verify), c.usable);
    EXPECT_EQ(Cells(row),
              (std::vector<std::u16string>{u"山田 花子", u"alice", c.logon_to, c.rights, c.finger_name, c.one_to_one,
                                           c.one_to_n, u"受付", u"42", u"", c.directory, u"3"}));
  }
}

// Keys compared by code units: a character outside the basic plane (a
// surrogate pair, 0xD840...) comes before a full-width letter (0xFF21),
// though its code point is larger. Each row moves whole.
TEST_F(ListRowsTest, RowsSortByCodeUnitsEitherWayAndMoveWhole) {
  const std::vector<std::u16string> keys = {u"a", u"Ａ", u"", u"B", u"𠀋", u"ä", u"a", u"AB"};
  std::vector<ListRow> rows(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    rows[i].cells[kColumnPersonName] = SecureString(keys[i]);
    // The second cell is the key plus "#", so a sort that moved key cells without the rest of
    // their row would break the pairing checked below.
    rows[i].cells[kColumnRecordId] = SecureString(keys[i] + u"#");
  }
  const auto column = [&](int index) {
    std::vector<std::u16string> texts;
    for (const ListRow& row : rows) texts.emplace_back(row.cells[index].view());
    return texts;
  };
  SortRows(rows, kColumnPersonName, false);
  // The first unit decides AB (0x41) before B (0x42), and ä (0x00E4) lands after every plain
  // letter, where a sort by language would put it beside a.
  EXPECT_EQ(column(kColumnPersonName), (std::vector<std::u16string>{u"", u"AB", u"B", u"a", u"a", u"ä", u"𠀋", u"Ａ"}));
  for (const ListRow& row : rows)
    EXPECT_EQ(std::u16string(row.cells[kColumnRecordId].view()), std::u16string(row.cells[0].view()) + u"#");
  SortRows(rows, kColumnPersonName, true);
  EXPECT_EQ(column(kColumnPersonName), (std::vector<std::u16string>{u"Ａ", u"𠀋", u"ä", u"a", u"a", u"B", u"AB", u""}));

  // Many rows, many equal keys, already sorted and reversed: always in order.
  std::mt19937 random(7);
  // With 300 rows and five letters, at least one key is shared by 60 rows or more. The fixed seed
  // gives the same rows on each run.
  std::vector<ListRow> many(300);
  for (ListRow& row : many) row.cells[kColumnAccount] = SecureString(std::u16string(1, u'a' + random() % 5));
  // The four passes start from random, ascending, descending and again descending rows, so the
  // third sorts rows already in order and the second and fourth must turn them round.
  for (const bool descending : {false, true, true, false}) {
    SortRows(many, kColumnAccount, descending);
    // The comparison is strict and its operands swap for descending, so equal neighbours pass
    // either way; the order among equal keys is not checked.
    const bool ordered = std::is_sorted(many.begin(), many.end(), [&](const ListRow& a, const ListRow& b) {
      return descending ? b.cells[kColumnAccount].view() < a.cells[kColumnAccount].view()
                        : a.cells[kColumnAccount].view() < b.cells[kColumnAccount].view();
    });
    EXPECT_TRUE(ordered) << descending;
  }
}

}  // namespace
}  // namespace torven::useradmin
