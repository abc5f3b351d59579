// Writers of the user database in several processes (adding, deleting),
// and writers that die: nothing is lost, no record number is given twice,
// and each copy is always the old or the new one, whole, with a digest
// that agrees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "platform/event_log.h"
#include "platform/settings/private_file.h"
#include "tests/common/userdb/user_database_fixture.h"
#include "tests/support/child_process.h"

namespace torven {
namespace {

using testing::ChildProcess;
using testing::Link;
using testing::MakeRecord;

// The enrolment's way of adding: under the lock, pick the number, write it
// into the template's credential ID, add.
platform::Win32Error Enrol(std::u16string_view account) {
  auto lock = TrvDbFile::WriteLock::Acquire();
  if (!lock) return lock.error();
  TrvDbFile file;
  std::uint16_t id = 0;
  if (const auto error = file.NextRecordId(&id); error != 0) return error;
  TrvDbRecord record = MakeRecord(account);
  SetTemplateCredentialId(record.templateBlob, id);
  return file.AddRecord(&record);
}

std::vector<TrvDbRecord> AllRecords() {
  std::uint16_t count = 0;
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 0u);
  std::vector<TrvDbRecord> records(count);
  EXPECT_EQ(TrvDbFile().ReadAllRecords(records), 0u);
  return records;
}

using TrvDbFileConcurrencyTest = testing::UserDatabaseTest;

TEST_F(TrvDbFileConcurrencyTest, TwoProcessesAddingLoseNothing) {
  constexpr int kEach = 12;
  auto writer = [](char16_t name) {
    return [name](Link& link) {
      link.Receive();  // both start together
      for (int i = 0; i < kEach; ++i) {
        if (Enrol(std::u16string(1, name)) != 0) return 1;
      }
      return 0;
    };
  };
  ChildProcess first(writer(u'a'));
  ChildProcess second(writer(u'b'));
  first.link().Send('g');
  second.link().Send('g');
  EXPECT_EQ(first.Join(), 0);
  EXPECT_EQ(second.Join(), 0);

  const auto records = AllRecords();
  ASSERT_EQ(records.size(), 2u * kEach);
  std::set<std::uint16_t> ids;
  for (const TrvDbRecord& record : records) {
    ids.insert(record.recordId);
    EXPECT_EQ(record.templateBlob[0] | record.templateBlob[1] << 8, record.recordId) << "credential ID";
  }
  EXPECT_EQ(ids.size(), records.size());
  EXPECT_EQ(*ids.rbegin(), 2 * kEach - 1);
}

TEST_F(TrvDbFileConcurrencyTest, DeletingWhileAnotherProcessAddsLosesNothing) {
  constexpr std::uint16_t kOld = 12;
  constexpr int kNew = 12;
  for (int i = 0; i < kOld; ++i) ASSERT_EQ(Enrol(u"old"), 0u);
  ChildProcess adder([](Link& link) {
    link.Receive();
    for (int i = 0; i < kNew; ++i) {
      if (Enrol(u"new") != 0) return 1;
    }
    return 0;
  });
  adder.link().Send('g');
  // One number at a time, each its own read, change and write. A number is
  // deleted once, and the adder takes a freed one only after its deletion,
  // so every "new" record stays.
  for (std::uint32_t id = 0; id < kOld; ++id) {
    ASSERT_EQ(TrvDbFile().DeleteRecordsById(std::span(&id, 1)), 0u) << id;
  }
  EXPECT_EQ(adder.Join(), 0);

  const auto records = AllRecords();
  std::set<std::uint16_t> ids;
  for (const TrvDbRecord& record : records) {
    EXPECT_EQ(record.accountName.Text(), u"new") << record.recordId;
    ids.insert(record.recordId);
  }
  EXPECT_EQ(records.size(), static_cast<std::size_t>(kNew));
  EXPECT_EQ(ids.size(), records.size());
}

TEST_F(TrvDbFileConcurrencyTest, AWriterDyingWithTheLockLeavesItToTheNext) {
  ASSERT_EQ(Enrol(u"first"), 0u);
  ChildProcess holder([](Link& link) {
    auto lock = TrvDbFile::WriteLock::Acquire();
    link.Send(lock ? 'h' : 'x');
    link.Receive();
    return 0;  // ends without releasing
  });
  ASSERT_EQ(holder.link().Receive(), 'h');
  holder.link().Send('q');
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_EQ(Enrol(u"second"), 0u);
  EXPECT_EQ(AllRecords().size(), 2u);
}

std::size_t BackupUsedEvents() {
  auto events = platform::ReadEvents("TorvenUserDatabase");
  EXPECT_TRUE(events.ok());
  return events ? events->size() : 0;
}

TEST_F(TrvDbFileConcurrencyTest, AReaderDuringWritesAlwaysSeesAWholeDatabaseThatPasses) {
  ASSERT_EQ(Enrol(u"first"), 0u);
  const std::filesystem::path stop = root() / "stop";
  ChildProcess reader([&stop](Link& link) {
    link.Send('r');
    int failures = 0;
    std::uint16_t last = 0;
    do {
      std::uint16_t count = 0;
      if (TrvDbFile().CountRecords(&count) != 0 || count < last) ++failures;
      last = count;
    } while (!std::filesystem::exists(stop));
    return std::min(failures, 100);
  });
  ASSERT_EQ(reader.link().Receive(), 'r');
  for (int i = 0; i < 40; ++i) ASSERT_EQ(Enrol(u"more"), 0u);
  testing::WriteBytes(stop, {});
  EXPECT_EQ(reader.Join(), 0) << "reads that failed";
  EXPECT_EQ(BackupUsedEvents(), 0u) << "the database never failed its check";
}

int steps_left = 0;

void EndAtStep(platform::files::WriteStep) {
  if (--steps_left == 0) _exit(0);
}

// The number of records the backup alone holds: the database is emptied
// (damage) for one read, so only a backup that passes can answer.
std::size_t BackupRecords(const std::filesystem::path& main_file) {
  const auto kept = testing::ReadBytes(main_file);
  std::filesystem::resize_file(main_file, 0);
  std::uint16_t count = 0;
  EXPECT_EQ(TrvDbFile().CountRecords(&count), 0u);
  testing::WriteBytes(main_file, kept);
  return count;
}

TEST_F(TrvDbFileConcurrencyTest, AWriterKilledAtAnyStepLeavesBothCopiesReadable) {
  ASSERT_EQ(Enrol(u"one"), 0u);
  ASSERT_EQ(Enrol(u"two"), 0u);
  std::size_t expected = 2;
  // Each copy is three replaced files of four steps: its digest listing the
  // new and the old copy, the copy itself, its digest listing the new one.
  // The database's copy is renamed at step 7, the backup's at step 19.
  for (int step = 1; step <= 24; ++step) {
    ChildProcess writer([step](Link&) {
      steps_left = step;
      platform::files::SetWriteStepHookForTesting(EndAtStep);
      return Enrol(u"new") == 0 ? 2 : 1;  // finishing means the hook never fired
    });
    EXPECT_EQ(writer.Join(), 0) << "step " << step;
    const std::size_t events = BackupUsedEvents();
    const std::size_t main_records = AllRecords().size();
    EXPECT_EQ(BackupUsedEvents(), events) << "the database passed alone at step " << step;
    EXPECT_EQ(main_records, step >= 7 ? expected + 1 : expected) << "step " << step;
    EXPECT_EQ(BackupRecords(database().main_file()), step >= 19 ? expected + 1 : expected) << "step " << step;
    if (step >= 7) ++expected;
    ASSERT_EQ(Enrol(u"after"), 0u) << "step " << step;
    ++expected;
  }
  EXPECT_EQ(AllRecords().size(), expected);
}

}  // namespace
}  // namespace torven
