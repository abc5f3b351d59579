// The program's event entries: type and id by kind, the one inserted
// string, the user's SID, and a source that cannot be registered.
#include "useradmin/utilities/event_log.h"

#include <gtest/gtest.h>

#include "platform/event_log.h"
#include "platform/text.h"
#include "tests/useradmin/utilities/utilities_fixture.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {
namespace {

using platform::EventType;

class EventLogTest : public fixture::UtilitiesTest {
 protected:
  // A log that cannot be read fails the test and comes back as an empty list, so callers compare
  // the size before they index into it.
  static std::vector<platform::EventRecord> Entries() {
    auto events = platform::ReadEvents("TrvUserAdmin");
    EXPECT_TRUE(events);
    return events ? *events : std::vector<platform::EventRecord>{};
  }
  static std::string Utf8(std::u16string_view text) { return platform::text::Utf16ToUtf8Lossy(text); }
};

TEST_F(EventLogTest, TheKindPicksTypeAndIdAndTheEntryCarriesTheText) {
  const auto user = platform::Sid::FromText(u"S-1-5-21-1-2-3-1001");
  ASSERT_TRUE(user);
  struct Case {
    std::uint32_t kind;
    EventType type;
    std::uint32_t id;
  };
  // The top two bits of an event id are its severity: 1 information, 2 warning, 3 error. Kind 2
  // gives a warning and 4 information; the other kinds tried, 0 included, are logged as errors.
  const Case cases[] = {
      {2, EventType::kWarning, 0x80000000},
      {4, EventType::kInformation, 0x40000000},
      {1, EventType::kError, 0xC0000000},
      {0, EventType::kError, 0xC0000000},
      {3, EventType::kError, 0xC0000000},
  };
  for (const Case& c : cases) ASSERT_TRUE(WriteEventLog(c.kind, kIdsEndedNormally, u"alice", &*user));
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), std::size(cases));
  // Entries come back in the order they were written, so entry i belongs to case i.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(cases[i].kind);
    EXPECT_EQ(entries[i].type, cases[i].type);
    EXPECT_EQ(entries[i].event_id, cases[i].id);
    EXPECT_EQ(entries[i].category, 0);
    EXPECT_EQ(entries[i].user, "S-1-5-21-1-2-3-1001");
    // The vector has one element: message and extra text are joined by an empty line into a single
    // inserted string, not passed as two.
    EXPECT_EQ(entries[i].strings, std::vector<std::string>{Utf8(Str(kIdsEndedNormally) + u"\n\nalice")});
  }
}

TEST_F(EventLogTest, CodesAndExtraTextFollowTheMessage) {
  ASSERT_TRUE(WriteEventLog(4, kIdsStartupPreprocessing, std::nullopt, nullptr));
  ASSERT_TRUE(WriteEventLogWithCode(2, kIdsLogSettingsUnreadable, 2, nullptr));
  ASSERT_TRUE(WriteEventLogWithCodeAndDetail(1, kIdsErrorOccurred, 5, u"C:\\torvenDB.dat", nullptr));
  ASSERT_TRUE(WriteEventLogWithCodeAndDetail(1, kIdsErrorOccurred, 5, std::nullopt, nullptr));
  const std::u16string denied = u"Access is denied.\r\n(00000005)";
  // The endings differ. A message alone ends in a line break, while one with a code stops after
  // the bracketed number, or after the detail that follows an empty line.
  const std::vector<std::u16string> expected = {
      Str(kIdsStartupPreprocessing) + u"\n",
      Str(kIdsLogSettingsUnreadable) + u"\n\nThe system cannot find the file specified.\r\n(00000002)",
      Str(kIdsErrorOccurred) + u"\n\n" + denied + u"\n\nC:\\torvenDB.dat",
      Str(kIdsErrorOccurred) + u"\n\n" + denied,
  };
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].strings, std::vector<std::string>{Utf8(expected[i])}) << i;
    // A null SID leaves the user of the entry empty; the account running the test is not put in
    // its place.
    EXPECT_EQ(entries[i].user, "");
  }
}

TEST_F(EventLogTest, ASourceThatCannotBeRegisteredWritesNothing) {
  // Registration now fails with error 5 until the hook is cleared. WriteEventLog must report that
  // by returning false.
  platform::FailEventSourceRegistrationForTesting(5);
  EXPECT_FALSE(WriteEventLog(4, kIdsEndedNormally, std::nullopt, nullptr));
  // Clearing the hook before the log is read keeps the forced failure out of what follows.
  platform::FailEventSourceRegistrationForTesting(std::nullopt);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace torven::useradmin
