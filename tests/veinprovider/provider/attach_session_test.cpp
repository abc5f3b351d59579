/*
 * Checks the state an attached session starts with, how it numbers its records and follows its
 * sensor's connection, and the helpers that copy, wipe and fill BioAPI records. The session tests
 * create an AttachSession through the fixture and then set its fields directly to reach rare
 * states, such as a handle counter at its end. NextRecordHandle picks a number from the counter
 * and the records present, so a test has to add a record for each handle before it asks for the
 * next. The last two tests work on plain records and need no session.
 */
#include "veinprovider/provider/attach_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/machine_root.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::veinprovider {
namespace {

class AttachSessionTest : public testing::MachineRootTest {
 protected:
  std::unique_ptr<AttachSession> Session(BioAPI_UNIT_ID unit_id = kNoSensor) {
    auto session = AttachSession::Create(0x00800001, unit_id);
    EXPECT_NE(session, nullptr);
    return session;
  }

  // The record itself is empty, because the handle tests depend only on which numbers are taken.
  static void AddRecord(AttachSession& session, BioAPI_BIR_HANDLE handle) {
    session.records.push_back(StoredRecord{handle, OwnedBir()});
  }

  // The handles NextRecordHandle gives `count` times, each taken by a record.
  static std::vector<BioAPI_BIR_HANDLE> Issue(AttachSession& session, int count) {
    std::vector<BioAPI_BIR_HANDLE> handles;
    for (int i = 0; i < count; ++i) {
      const HandleChoice choice = NextRecordHandle(session);
      EXPECT_EQ(choice.error, BioAPI_OK);
      handles.push_back(choice.handle);
      // Must happen before the next round: once the counter is at its end the smallest free handle
      // is searched for, and without this record the same number would come back.
      AddRecord(session, choice.handle);
    }
    return handles;
  }
};

TEST_F(AttachSessionTest, StartsAsAttachLeavesIt) {
  const auto session = Session();
  EXPECT_EQ(session->next_record_handle, 1);
  EXPECT_TRUE(session->buzzer);
  EXPECT_EQ(session->connection, ConnectionState::kUnknown);
  EXPECT_EQ(session->evaluation.exclusion_threshold, 3);
  EXPECT_EQ(session->evaluation_bytes, (EvaluationBytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // A session without sensor still has both events (it may count itself busy).
  EXPECT_EQ(sync::SyncWait(session->idle->get(), 0), 0u);
  EXPECT_EQ(sync::SyncWait(session->dialog_ready.get(), 0), 0x102u);
  // The capture mutex exists only for a session with a sensor; the next line checks the other
  // case.
  EXPECT_EQ(session->capture_mutex.get(), nullptr);
  EXPECT_NE(Session(0x4b370001)->capture_mutex.get(), nullptr);
}

TEST_F(AttachSessionTest, HandlesCountUpAndAreNotReused) {
  auto session = Session();
  EXPECT_EQ(Issue(*session, 2), (std::vector<BioAPI_BIR_HANDLE>{1, 2}));
  // Handle 1 is free again, yet the counter goes on to 3, so a handle the application still
  // remembers does not soon name another record.
  std::erase_if(session->records, [](const StoredRecord& record) { return record.handle == 1; });
  EXPECT_EQ(Issue(*session, 1), (std::vector<BioAPI_BIR_HANDLE>{3}));
}

TEST_F(AttachSessionTest, AtTheLastHandleTheSmallestFreeOneIsTaken) {
  auto session = Session();
  AddRecord(*session, 1);
  AddRecord(*session, 3);
  // With the counter at its end and 1 and 3 taken, the search gives 2, then 4, then 5, and the
  // counter stays where it is.
  session->next_record_handle = kLastRecordHandle;
  EXPECT_EQ(Issue(*session, 3), (std::vector<BioAPI_BIR_HANDLE>{2, 4, 5}));
  EXPECT_EQ(session->next_record_handle, kLastRecordHandle);

  auto wrapping = Session();
  // The first call gives this handle and brings the counter to its end. The second call therefore
  // searches from the bottom and gives 1, not kLastRecordHandle.
  wrapping->next_record_handle = kLastRecordHandle - 1;
  EXPECT_EQ(Issue(*wrapping, 2), (std::vector<BioAPI_BIR_HANDLE>{kLastRecordHandle - 1, 1}));
}

TEST_F(AttachSessionTest, TakenOrInvalidNextHandlesFail) {
  auto session = Session();
  AddRecord(*session, 1);
  // The counter stands at 1, which is taken. The call fails instead of looking for a free number,
  // but the counter advances, so a later call can succeed.
  EXPECT_EQ(NextRecordHandle(*session).error, 0x0100010Du);
  EXPECT_EQ(session->next_record_handle, 2) << "moves on even so";
  // Zero is no valid handle and has an error code of its own, distinct from that of a taken one.
  session->next_record_handle = 0;
  EXPECT_EQ(NextRecordHandle(*session).error, 0x01000101u);
}

TEST_F(AttachSessionTest, ConnectionChangesRaiseTheirEvents) {
  struct Case {
    ConnectionState before;
    bool connected;
    std::optional<BioAPI_EVENT> event;
  };
  // The event depends on the old state as well as the new one. Losing a sensor is a REMOVE only if
  // it was known to be connected, and a FAULT if its state was unknown; finding one is an INSERT
  // only after a known disconnection. A repeated state raises nothing.
  const Case cases[] = {
      {ConnectionState::kUnknown, false, BioAPI_NOTIFY_FAULT},
      {ConnectionState::kConnected, false, BioAPI_NOTIFY_REMOVE},
      {ConnectionState::kDisconnected, false, std::nullopt},
      {ConnectionState::kDisconnected, true, BioAPI_NOTIFY_INSERT},
      {ConnectionState::kUnknown, true, std::nullopt},
      {ConnectionState::kConnected, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto session = Session(0x4b370001);
    session->connection = c.before;
    const auto event = ChangeConnection(*session, c.connected);
    EXPECT_EQ(session->connection, c.connected ? ConnectionState::kConnected : ConnectionState::kDisconnected);
    // Has to stop the test on a mismatch, since `*c.event` below may be read only when the case
    // expects an event.
    ASSERT_EQ(event.has_value(), c.event.has_value()) << static_cast<int>(c.before) << " -> " << c.connected;
    if (event) {
      EXPECT_EQ(event->event, *c.event);
      EXPECT_EQ(event->unit_id, 0x4b370001u);
    }
  }
}

TEST_F(AttachSessionTest, ConcealedFmrsKeepTheClassesUnrecorded) {
  const EvaluationBytes measured{2, 3, 1, 4};
  EXPECT_EQ(RecordableEvaluation(measured, true), measured);
  // Only the first three bytes are replaced by 0xFF, the value a new session starts with; the
  // fourth passes through.
  EXPECT_EQ(RecordableEvaluation(measured, false), (EvaluationBytes{0xFF, 0xFF, 0xFF, 4}));
}

TEST_F(AttachSessionTest, TheBusyLockIsAPrivateObjectOfTheMachineRoot) {
  // The unit id is written as eight lower-case hexadecimal digits, padded with zeros, so 0xAB
  // becomes 000000ab.
  EXPECT_EQ(CaptureMutexName(0x4b370001), "FINGER_VEIN_CAPTURE_MUTEX_4b370001");
  EXPECT_EQ(CaptureMutexName(0xAB), "FINGER_VEIN_CAPTURE_MUTEX_000000ab");
  const auto session = Session(0xAB);
  // The object's file lives in the machine root's kernel folder, which no
  // other user may enter.
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
    if (entry.path().filename() != "FINGER_VEIN_CAPTURE_MUTEX_000000ab") continue;
    found = true;
    struct stat file {};
    ASSERT_EQ(stat(entry.path().c_str(), &file), 0);
    EXPECT_EQ(file.st_uid, geteuid());
    // The mask 077 covers the permission bits of group and others, all of which must be clear.
    EXPECT_EQ(file.st_mode & 077, 0u);
    // Checks each folder from the file upwards and stops at the machine root, whose own mode is
    // not tested.
    for (auto folder = entry.path().parent_path(); folder != root(); folder = folder.parent_path()) {
      struct stat status {};
      ASSERT_EQ(stat(folder.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 077, 0u) << folder;
    }
  }
  // Without this the test would pass with nothing checked if the file were missing.
  EXPECT_TRUE(found);
}

TEST(BirRecordsTest, DeepCopiesOwnTheirBlocksAndWipingFreesThem) {
  std::vector<std::uint8_t> data{1, 2, 3, 4};
  std::vector<std::uint8_t> security{9, 9};
  BioAPI_BIR source{};
  source.Header.Purpose = BioAPI_PURPOSE_ENROLL;
  source.BiometricData = {4, data.data()};
  source.SecurityBlock = {2, security.data()};
  OwnedBir copy;
  ASSERT_TRUE(DeepCopyBir(copy.get(), source));
  EXPECT_NE(copy.get().BiometricData.Data, data.data());
  EXPECT_EQ(std::memcmp(copy.get().BiometricData.Data, data.data(), 4), 0);
  EXPECT_EQ(copy.get().SecurityBlock.Length, 2u);
  EXPECT_EQ(copy.get().Header.Purpose, BioAPI_PURPOSE_ENROLL);

  // Wiping clears the header as well as the pointers, which leaves `copy` empty for use as the
  // next target.
  WipeBir(copy.get());
  EXPECT_EQ(copy.get().BiometricData.Data, nullptr);
  EXPECT_EQ(copy.get().Header.Purpose, 0);

  // The biometric data is still valid here, so the failure comes from the security block alone and
  // must not leave half a record behind.
  source.SecurityBlock = {2, nullptr};  // a length without data
  EXPECT_FALSE(DeepCopyBir(copy.get(), source));
  EXPECT_EQ(copy.get().BiometricData.Data, nullptr) << "the data copy is wiped again";
  // Null data with length 0 is an empty block, which copies successfully.
  source.BiometricData = {0, nullptr};
  source.SecurityBlock = {0, nullptr};
  EXPECT_TRUE(DeepCopyBir(copy.get(), source));
}

TEST(BirRecordsTest, HeadersCarryTheFormatAndTheLocalTime) {
  platform::FakeClock clock;
  BioAPI_BIR_HEADER header{};
  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT format{0x0037, 0x0204};
  FillBirHeader(header, BioAPI_BIR_DATA_TYPE_PROCESSED, BioAPI_PURPOSE_VERIFY, &format);
  EXPECT_EQ(header.HeaderVersion, 0x20);
  EXPECT_EQ(header.Quality, 100);
  EXPECT_EQ(header.FactorsMask, 0x40000000u);
  EXPECT_EQ(header.Format.FormatType, 0x0204);
  EXPECT_EQ(header.ProductID.ProductType, 0x0204);
  EXPECT_EQ(header.SBFormat.SecurityFormatOwner, 0x0037);
  const platform::LocalTime now = platform::clock::LocalNow();
  EXPECT_EQ(header.CreationDTG.Date.Year, now.year);
  EXPECT_EQ(header.CreationDTG.Time.Minute, now.minute);

  // Fills the same header again, so the default type must replace the 0x0204 left by the first
  // call.
  FillBirHeader(header, BioAPI_BIR_DATA_TYPE_RAW, BioAPI_PURPOSE_ENROLL, nullptr);
  EXPECT_EQ(header.Format.FormatType, 0x0104) << "the default format";
  EXPECT_TRUE(IsSupportedFormat({0x0037, 0x0202}));
  EXPECT_FALSE(IsSupportedFormat({0x0037, 0x0101}));
  EXPECT_FALSE(IsSupportedFormat({0x0038, 0x0104}));
}

}  // namespace
}  // namespace torven::veinprovider
