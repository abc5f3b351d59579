/*
 * Tests an event log kept in an SQLite database under the machine root: events are reported with a
 * header, strings and data, and read back oldest first, if wanted for one source. Reports outside
 * the bounds are refused and leave no row. A size limit makes the oldest events give way to new
 * ones, while concurrent readers must still see complete records. Damage in the file comes back as
 * an error, not as altered events.
 */
#include "platform/event_log.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/clock.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kStart = 134116992000000000ULL;  // 2026-01-01 00:00:00 UTC as FILETIME

// 指静脈認証に失敗しました ("finger vein authentication failed"), 山田太郎 (a user name).
constexpr char16_t kFailedUtf16[] = u"\u6307\u9759\u8108\u8A8D\u8A3C\u306B\u5931\u6557\u3057\u307E\u3057\u305F";
// The same text as above in UTF-8, which is the form events are read back in even when they were
// reported as UTF-16.
constexpr char kFailedUtf8[] =
    "\xE6\x8C\x87\xE9\x9D\x99\xE8\x84\x88\xE8\xAA\x8D\xE8\xA8\xBC\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97"
    "\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F";
constexpr char kUserUtf8[] = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E";

// Leaves the category at 0 and the user empty. The tests that need either build their header in
// full or set it afterwards.
EventHeader Header(std::string source, std::uint32_t event_id, EventType type = EventType::kInformation) {
  return EventHeader{.source = std::move(source), .type = type, .category = 0, .event_id = event_id, .user = ""};
}

std::vector<std::uint32_t> EventIds(const std::vector<EventRecord>& records) {
  std::vector<std::uint32_t> ids;
  for (const EventRecord& record : records) ids.push_back(record.event_id);
  return ids;
}

class EventLogTest : public torven::testing::MachineRootTest {
 protected:
  // Reports take their time from this clock, so the first one carries exactly kStart until a test
  // advances it.
  FakeClock clock_{1000, kStart};
};

TEST_F(EventLogTest, RoundTripsEveryField) {
  // The empty string in the middle must keep its place and not be dropped.
  const std::vector<std::u16string> wide{kFailedUtf16, u"", u"code 0x80070005"};
  // Zero bytes at the start and inside show that the data is stored by its length and not cut at a
  // terminator.
  const std::vector<std::uint8_t> data{0x00, 0xFF, 0x00, 0x7F};
  // The category is the largest 16-bit value and the id has its top bit set, so either would come
  // back wrong if it were narrowed or read as signed.
  EventHeader header{.source = "NvBioAPI", .type = EventType::kAuditFailure, .category = 0xFFFF,
                     .event_id = 0xC0000102, .user = kUserUtf8};
  ASSERT_TRUE(ReportEvent(header, wide, data).ok());
  clock_.Advance(1500);
  const std::vector<std::string> narrow{"8-bit", kFailedUtf8};
  ASSERT_TRUE(ReportEvent(Header("TrvUserAdmin", 7, EventType::kWarning), narrow).ok());

  auto records = ReadEvents();
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 2u);
  const EventRecord& first = (*records)[0];
  EXPECT_EQ(first.source, "NvBioAPI");
  EXPECT_EQ(first.type, EventType::kAuditFailure);
  EXPECT_EQ(first.category, 0xFFFF);
  EXPECT_EQ(first.event_id, 0xC0000102u);
  EXPECT_EQ(first.user, kUserUtf8);
  EXPECT_EQ(first.time, kStart);
  EXPECT_EQ(first.strings, (std::vector<std::string>{kFailedUtf8, "", "code 0x80070005"}));
  EXPECT_EQ(first.data, data);

  const EventRecord& second = (*records)[1];
  EXPECT_GT(second.record_number, first.record_number);
  // FILETIME counts units of 100 nanoseconds, so the 1500 milliseconds above make 15,000,000 of
  // them.
  EXPECT_EQ(second.time, kStart + 15000000u);
  EXPECT_EQ(second.type, EventType::kWarning);
  EXPECT_EQ(second.user, "");
  EXPECT_EQ(second.strings, narrow);
  EXPECT_TRUE(second.data.empty());
}

TEST_F(EventLogTest, FiltersBySourceIgnoringCase) {
  // Reading before the first report succeeds with no events.
  auto empty = ReadEvents();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  ASSERT_TRUE(ReportEvent(Header("NvBioAPI", 1)).ok());
  ASSERT_TRUE(ReportEvent(Header("TrvUserAdmin", 2)).ok());
  ASSERT_TRUE(ReportEvent(Header("NVBIOAPI", 3)).ok());

  auto bio = ReadEvents("nvbioapi");
  ASSERT_TRUE(bio);
  EXPECT_EQ(EventIds(*bio), (std::vector<std::uint32_t>{1, 3}));
  auto admin = ReadEvents("TrvUserAdmin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(EventIds(*admin), (std::vector<std::uint32_t>{2}));
  // The filter compares whole names, so a mere prefix of a source finds nothing.
  auto none = ReadEvents("NvBio");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto all = ReadEvents();
  ASSERT_TRUE(all);
  EXPECT_EQ(EventIds(*all), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A registered source's report carries the user's SID as its text, or no
// user at all.
TEST_F(EventLogTest, ASourcesReportCarriesTheUsersSidText) {
  auto source = EventSource::Register(u"TrvUserAdmin");
  ASSERT_TRUE(source) << source.error();
  const std::vector<std::u16string> strings{u"started"};
  const auto user = Sid::FromText(u"S-1-5-21-3623811015-3361044348-30300820-1013");
  ASSERT_TRUE(user);
  ASSERT_TRUE(source->Report(EventType::kInformation, 3, 0x40000000, strings, &*user).ok());
  // Without the last argument the event has no user, which is read back as an empty string.
  ASSERT_TRUE(source->Report(EventType::kWarning, 3, 0x80000000, strings).ok());

  auto records = ReadEvents("TrvUserAdmin");
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].user, "S-1-5-21-3623811015-3361044348-30300820-1013");
  EXPECT_EQ((*records)[0].category, 3);
  EXPECT_EQ((*records)[0].strings, std::vector<std::string>{"started"});
  EXPECT_EQ((*records)[1].user, "");
}

TEST_F(EventLogTest, AcceptsEventsAtTheBounds) {
  EventHeader header = Header(std::string(kMaxEventNameBytes, 's'), 1);
  header.user = std::string(kMaxEventNameBytes, 'u');
  const std::vector<std::uint8_t> data(kMaxEventDataBytes, 0xA5);
  // Two sets, because the number of strings and the length of one string are separate limits, each
  // reached here exactly.
  const std::vector<std::vector<std::string>> string_sets = {
      std::vector<std::string>(kMaxEventStrings, "x"),
      {std::string(kMaxEventStringBytes, 'x')},
  };
  for (const auto& strings : string_sets) ASSERT_TRUE(ReportEvent(header, strings, data).ok());

  auto records = ReadEvents();
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), string_sets.size());
  for (std::size_t i = 0; i < string_sets.size(); ++i) {
    EXPECT_EQ((*records)[i].source, header.source);
    EXPECT_EQ((*records)[i].user, header.user);
    EXPECT_EQ((*records)[i].strings, string_sets[i]);
    EXPECT_EQ((*records)[i].data, data);
  }
}

TEST_F(EventLogTest, RejectsReportsOutsideTheBounds) {
  struct Case {
    const char* what;
    EventHeader header;
    std::vector<std::string> strings;
    std::size_t data_size;
  };
  // Each entry breaks one rule and keeps the rest valid. Windows event types are single bits, so 3
  // would be two types at once. The byte FF never occurs in UTF-8, and C0 80 is an overlong form
  // of zero, which UTF-8 forbids.
  const std::vector<Case> cases = {
      {"empty source", Header("", 1), {}, 0},
      {"long source", Header(std::string(kMaxEventNameBytes + 1, 's'), 1), {}, 0},
      {"long user", EventHeader{.source = "S", .user = std::string(kMaxEventNameBytes + 1, 'u')}, {}, 0},
      {"type 0", Header("S", 1, static_cast<EventType>(0)), {}, 0},
      {"type 3", Header("S", 1, static_cast<EventType>(3)), {}, 0},
      {"source not UTF-8", Header("S\xFF", 1), {}, 0},
      {"string not UTF-8", Header("S", 1), {"ok", "\xC0\x80"}, 0},
      {"too many strings", Header("S", 1), std::vector<std::string>(kMaxEventStrings + 1, "x"), 0},
      {"long string", Header("S", 1), {std::string(kMaxEventStringBytes + 1, 'x')}, 0},
      {"too much data", Header("S", 1), {}, kMaxEventDataBytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> data(c.data_size);
    EXPECT_EQ(ReportEvent(c.header, c.strings, data).error(), kErrorInvalidParameter);
  }
  // Half of a surrogate pair has no UTF-8 form, so the report is refused instead of being stored
  // altered.
  const std::vector<std::u16string> unpaired{std::u16string(1, char16_t{0xD800})};
  EXPECT_EQ(ReportEvent(Header("S", 1), unpaired).error(), kErrorInvalidParameter);
  // Three-byte characters: within the count of UTF-16 units, over the bound once in UTF-8.
  const std::vector<std::u16string> long_wide{std::u16string(kMaxEventStringBytes / 3 + 1, u'\u6307')};
  EXPECT_EQ(ReportEvent(Header("S", 1), long_wide).error(), kErrorInvalidParameter);

  // A refused report must leave no trace, not even an event without its strings.
  auto records = ReadEvents();
  ASSERT_TRUE(records);
  EXPECT_TRUE(records->empty());
}

TEST_F(EventLogTest, EventOfAChildProcessIsReadByTheParent) {
  // Reporting before the fork means that the child starts with whatever the parent's first use of
  // the log left in the process, and must still be able to write.
  ASSERT_TRUE(ReportEvent(Header("Parent", 1)).ok());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const std::vector<std::u16string> strings{kFailedUtf16};
    // The exit code carries the result, since a failed check in the child would not reach the
    // parent. Using _exit skips the destructors and exit handlers that the child shares with the
    // parent.
    _exit(ReportEvent(Header("Child", 2, EventType::kError), strings).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(ReportEvent(Header("Parent", 3)).ok());

  auto records = ReadEvents();
  ASSERT_TRUE(records) << records.error();
  EXPECT_EQ(EventIds(*records), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ((*records)[1].source, "Child");
  EXPECT_EQ((*records)[1].strings, std::vector<std::string>{kFailedUtf8});
}

TEST_F(EventLogTest, FileThatIsNotADatabaseIsReportedAndKept) {
  const fs::path file = root() / "eventlog" / "events.db";
  // Nothing has been reported yet, so the folder has to be made by hand before the file can be put
  // in it.
  fs::create_directories(file.parent_path());
  const std::string garbage(8192, 'G');
  std::ofstream(file, std::ios::binary) << garbage;

  EXPECT_EQ(ReportEvent(Header("S", 1)).error(), kErrorEventLogFileCorrupt);
  EXPECT_EQ(ReadEvents().error(), kErrorEventLogFileCorrupt);
  std::ifstream kept(file, std::ios::binary);
  // Neither call may replace or repair the file; its content must be the same byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
}

// Pages of the event database as another process sees them after the last
// commit: those in use, and all of them (what the file holds once the
// write-ahead log is checkpointed).
struct DatabaseSize {
  std::uint64_t used = 0;
  std::uint64_t total = 0;
};

// Uses a read-only connection of its own, so it sees only what has been committed and cannot
// change what it measures.
DatabaseSize SizeOfEventDatabase() {
  sqlite3* db = nullptr;
  const fs::path file = fs::path(std::getenv("TORVEN_ROOT")) / "eventlog" / "events.db";
  DatabaseSize size;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    // The page count includes free pages, so those are subtracted to get the pages in use.
    sqlite3_prepare_v2(db,
                       "SELECT (page_count - freelist_count) * page_size, page_count * page_size "
                       "FROM pragma_page_count(), pragma_freelist_count(), pragma_page_size()",
                       -1, &query, nullptr);
    if (sqlite3_step(query) == SQLITE_ROW) {
      size.used = static_cast<std::uint64_t>(sqlite3_column_int64(query, 0));
      size.total = static_cast<std::uint64_t>(sqlite3_column_int64(query, 1));
    }
    // The statement must be finalized before the connection is closed, or the close fails as busy.
    sqlite3_finalize(query);
  }
  // SQLite can hand out a connection even when opening fails, so it is closed in both cases; a
  // null one does no harm.
  sqlite3_close(db);
  return size;
}

// Event `n` has the id n and says so in its first string, so that a reader
// can tell a whole record from part of one; sources take turns.
Status ReportNumbered(std::uint32_t n, std::size_t padding = 100) {
  const std::vector<std::string> strings{"event " + std::to_string(n), std::string(padding, 'p')};
  return ReportEvent(Header(n % 2 == 0 ? "Even" : "Odd", n), strings);
}

// Whole records, oldest first, of consecutive events `step` apart: none
// skipped, repeated or torn.
::testing::AssertionResult IsWholeRun(const std::vector<EventRecord>& records, std::uint32_t step = 1) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const EventRecord& record = records[i];
    if (record.strings.size() != 2 || record.strings[0] != "event " + std::to_string(record.event_id)) {
      return ::testing::AssertionFailure() << "record " << record.record_number << " is not whole";
    }
    if (i > 0 && (record.event_id != records[i - 1].event_id + step ||
                  record.record_number <= records[i - 1].record_number)) {
      return ::testing::AssertionFailure() << "event " << record.event_id << " follows " << records[i - 1].event_id;
    }
  }
  return ::testing::AssertionSuccess();
}

// A log held to a small maximum. Its file may also hold free pages, which
// later reports reuse, up to the maximum again: more are given back.
class FullEventLogTest : public EventLogTest {
 protected:
  // This is 65,536 bytes for the pages in use; with the slack the whole file may reach 131,072.
  static constexpr std::uint64_t kMaxBytes = 64 * 1024;
  static constexpr std::uint64_t kFileSlack = kMaxBytes;

  FullEventLogTest() { SetEventLogMaxSizeForTesting(kMaxBytes); }
  ~FullEventLogTest() override { SetEventLogMaxSizeForTesting(std::nullopt); }

  void ExpectWithinMaximum() {
    const DatabaseSize size = SizeOfEventDatabase();
    EXPECT_LE(size.used, kMaxBytes);
    EXPECT_LE(size.total, kMaxBytes + kFileSlack);
  }
};

TEST_F(FullEventLogTest, TheOldestEventsMakeWayAndTheNewestStay) {
  constexpr std::uint32_t kEvents = 1500;
  for (std::uint32_t n = 0; n < kEvents; ++n) {
    ASSERT_TRUE(ReportNumbered(n).ok()) << n;
    // True after every hundredth report, at n = 99, 199 and so on up to 1499, so the limit is
    // checked while the log is filling and not only at the end.
    if (n % 100 == 99) ExpectWithinMaximum();
  }
  // Only as many go as must: the log stays well filled.
  EXPECT_GE(SizeOfEventDatabase().used, kMaxBytes / 2);

  auto records = ReadEvents();
  ASSERT_TRUE(records) << records.error();
  ASSERT_FALSE(records->empty());
  // Fewer than 750 of the 1500 are left, which shows that events really were removed.
  EXPECT_LT(records->size(), kEvents / 2);
  EXPECT_EQ(records->back().event_id, kEvents - 1);
  EXPECT_TRUE(IsWholeRun(*records));
  auto even = ReadEvents("even");
  ASSERT_TRUE(even);
  // The last of the 1500 events is 1499 and odd, so the newest from the even source is 1498.
  EXPECT_EQ(even->back().event_id, kEvents - 2);
  EXPECT_TRUE(IsWholeRun(*even, 2));

  // Numbers are never handed out again, however many of the oldest are gone.
  ASSERT_TRUE(ReportNumbered(kEvents).ok());
  auto after = ReadEvents();
  ASSERT_TRUE(after);
  EXPECT_GT(after->back().record_number, records->back().record_number);
  EXPECT_TRUE(IsWholeRun(*after));
}

TEST_F(FullEventLogTest, ALargeEventPushesOutAsManyAsItNeeds) {
  for (std::uint32_t n = 0; n < 400; ++n) ASSERT_TRUE(ReportNumbered(n).ok());
  // With 40,000 of the 65,536 bytes taken by one string, at most some 25,000 are left for the
  // small events, so many of them have to go at once.
  ASSERT_TRUE(ReportNumbered(400, 40'000).ok());
  auto records = ReadEvents();
  ASSERT_TRUE(records);
  // More than the large event itself is left: only as many went as it needed.
  EXPECT_GT(records->size(), 20u);
  EXPECT_EQ(records->back().event_id, 400u);
  EXPECT_EQ(records->back().strings[1].size(), 40'000u);
  EXPECT_TRUE(IsWholeRun(*records));
  ExpectWithinMaximum();

  // One event over the maximum on its own is kept, alone, until the next.
  const std::vector<std::string> huge{"event 401", std::string(kMaxEventStringBytes, 'h')};
  const std::vector<std::uint8_t> data(kMaxEventDataBytes / 4, 0xDA);
  ASSERT_TRUE(ReportEvent(Header("Odd", 401), huge, data).ok());
  records = ReadEvents();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().strings, huge);
  EXPECT_EQ(records->front().data, data);

  // The oversized event is the only one stored, so it gives way as the oldest and the new event is
  // left alone.
  ASSERT_TRUE(ReportNumbered(402).ok());
  records = ReadEvents();
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().event_id, 402u);
  ExpectWithinMaximum();
}

TEST_F(FullEventLogTest, ALogFromBeforeTheMaximumIsCutDownAtItsNextReport) {
  // The limit is lifted so that the log can grow past 196,608 bytes, three times the maximum,
  // before it is put back.
  SetEventLogMaxSizeForTesting(std::nullopt);
  for (std::uint32_t n = 0; n < 1500; ++n) ASSERT_TRUE(ReportNumbered(n).ok());
  ASSERT_GT(SizeOfEventDatabase().used, 3 * kMaxBytes);

  SetEventLogMaxSizeForTesting(kMaxBytes);
  // This one report has to clear the whole backlog, not just the room it needs for itself.
  ASSERT_TRUE(ReportNumbered(1500).ok());
  ExpectWithinMaximum();
  auto records = ReadEvents();
  ASSERT_TRUE(records);
  EXPECT_EQ(records->back().event_id, 1500u);
  EXPECT_TRUE(IsWholeRun(*records));
}

// Readers run beside a writer that deletes the oldest with every report:
// each read is one whole, ordered run that ends with an event written.
TEST_F(FullEventLogTest, ReadersSeeWholeRecordsWhileTheOldestGo) {
  constexpr std::uint32_t kEvents = 600;
  std::atomic<std::uint32_t> written{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    int reads = 0;
    // The second condition makes sure of at least one read, even if the writer is done before this
    // thread gets going.
    while (!done || reads == 0) {
      // Taken before the read, so the events below this number were already stored when the read
      // began. With a floor of 10, the last event read must be 9 or later; newer ones may have
      // arrived meanwhile.
      const std::uint32_t floor = written;
      auto records = ReadEvents();
      ASSERT_TRUE(records) << records.error();
      ++reads;
      EXPECT_TRUE(IsWholeRun(*records));
      if (floor > 0) {
        ASSERT_FALSE(records->empty());
        EXPECT_GE(records->back().event_id + 1, floor);
      }
    }
  });
  for (std::uint32_t n = 0; n < kEvents; ++n) {
    ASSERT_TRUE(ReportNumbered(n).ok());
    // Raised only after the report has succeeded, so the reader never expects an event that is not
    // yet stored.
    written = n + 1;
  }
  done = true;
  reader.join();
  ExpectWithinMaximum();
}

// Runs SQL straight on the event database, as damage from outside would.
void Tamper(const char* sql) {
  sqlite3* db = nullptr;
  const fs::path file = fs::path(std::getenv("TORVEN_ROOT")) / "eventlog" / "events.db";
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int ran = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  EXPECT_EQ(ran, SQLITE_OK) << sql << ": " << (message != nullptr ? message : "");
  // The message comes from SQLite's allocator and must go back to it; freeing null is allowed.
  sqlite3_free(message);
  sqlite3_close(db);
}

// Each case makes its own root inside the loop, so this test does without the fixture.
TEST(EventLogDamageTest, DamagedRowsAreReportedNotReturned) {
  // SQLite stores a value of another type than the column suggests, so text, fractions and blobs
  // can land where integers or text belong. The record has two strings, at positions 0 and 1;
  // moving or deleting one leaves a gap in the numbering. The recursive insert adds positions 2 to
  // 256, which makes 257 strings in all.
  const char* damage[] = {
      "UPDATE events SET type = 3",
      "UPDATE events SET type = 65537",  // wraps to 1 if narrowed before the check
      "UPDATE events SET type = 'four'",
      "UPDATE events SET category = 65536",
      "UPDATE events SET event_id = 4294967296",
      "UPDATE events SET event_id = -1",
      "UPDATE events SET time = -5",
      "UPDATE events SET time = 1.5",
      "UPDATE events SET source = ''",
      "UPDATE events SET source = x'4E76'",
      "UPDATE events SET user = CAST(x'FF' AS TEXT)",
      "UPDATE events SET user = printf('%.*c', 257, 'u')",
      "UPDATE events SET data = zeroblob(65537)",
      "UPDATE events SET data = 'text'",
      "UPDATE events SET record = 0",
      "UPDATE event_strings SET position = 5 WHERE position = 1",
      "DELETE FROM event_strings WHERE position = 0",
      "UPDATE event_strings SET text = CAST(x'80' AS TEXT) WHERE position = 0",
      "UPDATE event_strings SET text = x'6F6B' WHERE position = 1",
      "UPDATE event_strings SET text = printf('%.*c', 65537, 'x')",
      ("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 256) "
       "INSERT INTO event_strings SELECT 1, i, 'x' FROM n"),
      "DROP TABLE event_strings; CREATE TABLE event_strings(x)",
  };
  for (const char* sql : damage) {
    SCOPED_TRACE(sql);
    // A fresh root for each case, since damage left by an earlier one would make a later check
    // pass for the wrong reason.
    torven::testing::ScopedMachineRoot root;
    const std::vector<std::string> strings{"first", "second"};
    // The event is valid and stored before the damage, so the error can only come from the
    // statement that follows.
    ASSERT_TRUE(ReportEvent(Header("NvBioAPI", 1), strings).ok());
    Tamper(sql);
    // One bad row fails the whole read; it is not skipped in silence.
    EXPECT_EQ(ReadEvents().error(), kErrorEventLogFileCorrupt);
  }
}

}  // namespace
}  // namespace torven::platform
