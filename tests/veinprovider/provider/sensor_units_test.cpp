/*
 * Plugs simulated sensors and checks the unit functions against them: the ids listed and probed,
 * the events a refresh raises, and what pilot LED commands and session removal do to a session's
 * sensor. A plugged sensor's instance_id serves as its unit id, and sessions are tied to a sensor
 * by that number. Events are gathered in a PendingEvents list that the caller passes in or gets
 * back, so each test can read them in order after the call.
 */
#include "veinprovider/provider/sensor_units.h"

#include <gtest/gtest.h>

#include "tests/veinprovider/sensor_library_fixture.h"

namespace torven::veinprovider {
namespace {

class SensorUnitsTest : public testing::SensorLibraryTest {
 protected:
  SensorUnitsTest() : SensorLibraryTest(testing::SensorDriver::kNtvCap64) {}
};

TEST_F(SensorUnitsTest, UnitIdsAreTheInstanceIdsReadAsHexadecimal) {
  EXPECT_EQ(ListSensorUnits(), std::vector<BioAPI_UNIT_ID>{}) << "no sensor interface: no units";
  const testing::PluggedSensor first = Plug();
  sim::K7Config other = testing::InstalledSensorConfig();
  // The second sensor starts from the installed configuration and changes only the serial number,
  // which is enough to make it a separate unit.
  other.serial_number += 1;
  const testing::PluggedSensor second = Plug(other);
  EXPECT_EQ(ListSensorUnits(), (std::vector<BioAPI_UNIT_ID>{first.instance_id, second.instance_id}));
  EXPECT_TRUE(ProbeSensor(first.instance_id));
  EXPECT_FALSE(ProbeSensor(0x0BADF00D));
}

TEST_F(SensorUnitsTest, ARefreshRaisesRemoveForVanishedUnitsAndInsertForPresentOnes) {
  std::vector<BioAPI_UNIT_ID> list{1, 2, 3};
  // Going from 1, 2, 3 to 3, 4 gives REMOVE for 1 and 2 first, then INSERT for 3 and 4. Unit 3
  // gets an INSERT although it was in the list before.
  const PendingEvents events = RefreshUnitList(list, {3, 4});
  EXPECT_EQ(list, (std::vector<BioAPI_UNIT_ID>{3, 4}));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].unit_id, 1u);
  EXPECT_EQ(events[0].event, BioAPI_NOTIFY_REMOVE);
  EXPECT_EQ(events[1].unit_id, 2u);
  EXPECT_EQ(events[2].unit_id, 3u);
  EXPECT_EQ(events[2].event, BioAPI_NOTIFY_INSERT);
  EXPECT_EQ(events[3].unit_id, 4u);
}

TEST_F(SensorUnitsTest, PilotLedsRecordWhetherTheSensorAnswered) {
  const testing::PluggedSensor sensor = Plug();
  auto sessions = SessionList::Create();
  ASSERT_EQ(sessions->CreateSession(1, sensor.instance_id), BioAPI_OK);
  // Creating a session does not need the sensor to be there: this unit id belongs to no plugged
  // sensor, and the absence shows only when the LED command goes unanswered.
  ASSERT_EQ(sessions->CreateSession(2, 0x0BADF00D), BioAPI_OK);
  PendingEvents events;
  SetPilotLeds(*sessions, events, 1, 1, 0);
  SetPilotLeds(*sessions, events, 2, 1, 0);
  ConnectionState state{};
  EXPECT_EQ(sessions->GetConnection(1, state), BioAPI_OK);
  EXPECT_EQ(state, ConnectionState::kConnected);
  EXPECT_EQ(sessions->GetConnection(2, state), BioAPI_OK);
  EXPECT_EQ(state, ConnectionState::kDisconnected);
  // The answered command for session 1 adds no event, so the one entry is the FAULT of session 2.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, BioAPI_NOTIFY_FAULT);
  EXPECT_EQ(events[0].unit_id, 0x0BADF00Du);
  EXPECT_TRUE(StillConnectedAfter(0x00230023));
  EXPECT_FALSE(StillConnectedAfter(17));
}

TEST_F(SensorUnitsTest, RemovingASessionClosesTheSensorItKeptOpen) {
  const testing::PluggedSensor sensor = Plug();
  auto sessions = SessionList::Create();
  ASSERT_EQ(sessions->CreateSession(1, sensor.instance_id), BioAPI_OK);
  ASSERT_EQ(sessions->SetOpenSensor(1, OpenSensor(sensor)), BioAPI_OK);
  SensorDevice* kept = nullptr;
  ASSERT_EQ(sessions->GetOpenSensor(1, kept), BioAPI_OK);
  ASSERT_EQ(sessions->RemoveSession(1), BioAPI_OK);
  // A second close is refused as a bad device, which shows that RemoveSession did the first one.
  EXPECT_EQ(SensorClose(kept), kSensorResultBadDevice) << "closed already";
}

}  // namespace
}  // namespace torven::veinprovider
