// Load, attach, detach and unload with simulated sensors: the unit list and
// its events, the attach probe, the busy lock between processes, and loads
// counted per process.
#include <gtest/gtest.h>

#include "platform/mutex.h"
#include "tests/support/child_process.h"
#include "tests/veinprovider/provider/provider_module_fixture.h"
#include "veinprovider/provider/attach_session.h"

namespace torven::testing {
namespace {


class LifecycleTest : public ProviderModuleTest {
 protected:
  // Changes the serial number alone, so two sensors plugged in by one test are alike in everything
  // else.
  static sim::K7Config Serial(std::uint32_t serial) {
    sim::K7Config config = InstalledSensorConfig();
    config.serial_number = serial;
    return config;
  }
  // Returns the unit ids in the order the provider lists them, checking category and vendor on the
  // way. The ids are copied out before the array goes back through the provider's Free.
  std::vector<BioAPI_UNIT_ID> Units() {
    BioAPI_UNIT_SCHEMA* schemas = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(sp().QueryUnits(uuid(), &schemas, &count), BioAPI_OK);
    std::vector<BioAPI_UNIT_ID> units;
    for (uint32_t i = 0; i < count; ++i) {
      units.push_back(schemas[i].UnitId);
      EXPECT_EQ(schemas[i].UnitCategory, BioAPI_CATEGORY_SENSOR);
      EXPECT_STREQ(schemas[i].VendorInformation, "Nortavi, Ltd.");
    }
    EXPECT_EQ(sp().Free(schemas), BioAPI_OK);
    return units;
  }
};

TEST_F(LifecycleTest, EachLoadReportsTheSensorsThereAreAndForgetsVanishedOnes) {
  const PluggedSensor first = Plug(Serial(1));
  const PluggedSensor second = Plug(Serial(2));
  ASSERT_EQ(Load(), BioAPI_OK);
  // Taking the events also empties the recorder, so the two counted after the second load do not
  // include these.
  auto heard = EventRecorder::Take();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].unit_id, first.instance_id);
  EXPECT_EQ(heard[0].event, BioAPI_NOTIFY_INSERT);
  EXPECT_TRUE(heard[0].with_schema);
  EXPECT_EQ(Units(), (std::vector<BioAPI_UNIT_ID>{first.instance_id, second.instance_id}));

  ASSERT_TRUE(manager_->Unplug(first.instance_id).ok());
  ASSERT_EQ(Unload(), BioAPI_OK);
  ASSERT_EQ(Load(), BioAPI_OK);
  heard = EventRecorder::Take();
  ASSERT_EQ(heard.size(), 2u);
  // The vanished sensor is reported first, as a removal without a schema, and the one still
  // present is inserted anew. Unplugging alone raised nothing, or the count would be higher.
  EXPECT_EQ(heard[0].unit_id, first.instance_id);
  EXPECT_EQ(heard[0].event, BioAPI_NOTIFY_REMOVE);
  EXPECT_FALSE(heard[0].with_schema);
  EXPECT_EQ(heard[1].unit_id, second.instance_id);
  EXPECT_EQ(Units(), std::vector<BioAPI_UNIT_ID>{second.instance_id}) << "unit 0 can no longer pick it";
  EXPECT_EQ(Unload(), BioAPI_OK);
}

TEST_F(LifecycleTest, AttachProbesTheSensorAndDetachAlwaysEndsTheSession) {
  const PluggedSensor sensor = Plug();
  ASSERT_EQ(Load(), BioAPI_OK);
  (void)EventRecorder::Take();
  ASSERT_EQ(Attach(kHandle), BioAPI_OK) << "unit 0 picks the first sensor";
  EXPECT_TRUE(EventRecorder::Take().empty()) << "a sensor that opens raises nothing";
  ASSERT_EQ(Attach(kHandle + 1, {{BioAPI_CATEGORY_SENSOR, sensor.instance_id}}), BioAPI_OK);

  ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());
  // The attach succeeds although the sensor is gone: a failed probe shows up as a fault event, not
  // as an error code, and the session exists and must be detached like the others.
  ASSERT_EQ(Attach(kHandle + 2, {{BioAPI_CATEGORY_SENSOR, sensor.instance_id}}), BioAPI_OK);
  const auto heard = EventRecorder::Take();
  ASSERT_EQ(heard.size(), 1u) << "a failed probe from the unknown state";
  EXPECT_EQ(heard[0].event, BioAPI_NOTIFY_FAULT);

  // The detach signal fails on the vanished sensor; the sessions go even so.
  for (BioAPI_HANDLE handle : {kHandle, kHandle + 1, kHandle + 2}) EXPECT_EQ(sp().BSPDetach(handle), BioAPI_OK);
  // The first pass through the loop already ended this session, so its handle is now unknown. The
  // same code is expected for a handle whose session the last unload ended.
  EXPECT_EQ(sp().BSPDetach(kHandle), 0x0100011Au);
  EXPECT_EQ(Unload(), BioAPI_OK);
}

TEST_F(LifecycleTest, AnAttachWhileTheSensorIsBusyElsewhereLeavesNoSession) {
  const PluggedSensor sensor = Plug();
  ASSERT_EQ(Load(), BioAPI_OK);
  // The child takes the mutex under the name the provider uses for this sensor. Its 'h' tells the
  // parent that the lock is held, so the attach below cannot run too early, and it then waits for
  // 'x' before it exits.
  ChildProcess child([&](Link& parent) {
    auto mutex = platform::Mutex::Create(veinprovider::CaptureMutexName(sensor.instance_id));
    if (!mutex || (*mutex)->Wait(0) != platform::WaitResult::kSignalled) return 1;
    parent.Send('h');
    parent.Receive();
    return 0;  // dies holding it: abandoned
  });
  ASSERT_EQ(child.link().Receive(), 'h');
  EXPECT_EQ(Attach(kHandle), 0x01000119u);
  child.link().Send('x');
  // Joining first makes sure that the holder is gone before the attach is tried again.
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(Attach(kHandle), BioAPI_OK) << "the handle is free again, the abandoned lock taken";
  EXPECT_EQ(Unload(), BioAPI_OK);
}

TEST_F(LifecycleTest, LoadsAreCountedAndTheLastUnloadEndsTheSessions) {
  ASSERT_EQ(Load(), BioAPI_OK);
  // Leaving the sensor category out gives a session without a sensor, so this test needs none
  // plugged in.
  ASSERT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), BioAPI_OK);
  ASSERT_EQ(Load(), BioAPI_OK) << "a second loader in the process";
  ASSERT_EQ(Unload(), BioAPI_OK);
  BioAPI_BIR_HEADER header{};
  // The two codes tell the cases apart. With one of two loads left, the session is found and only
  // the record handle 1 is refused; after the second unload the session handle itself is refused
  // with 0x0100011A.
  EXPECT_EQ(sp().GetHeaderFromHandle(kHandle, 1, &header), 0x0100011Cu) << "the session lives on";
  ASSERT_EQ(Unload(), BioAPI_OK);
  EXPECT_EQ(sp().GetHeaderFromHandle(kHandle, 1, &header), 0x0100011Au);
  // Two loads were matched by two unloads, so a third has nothing to end and is an error.
  EXPECT_EQ(Unload(), 0x01000203u);
}

// The handler of the next test: it loads and unloads the provider again,
// which takes the module lock for writing; it would wait forever if the
// event were raised with any lock of the provider held.
ProviderEntries* reentered = nullptr;
int heard_by_reentrant_handler = 0;

BioAPI_RETURN ReentrantHandler(const BioAPI_UUID* uuid, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA*, BioAPI_EVENT) {
  ++heard_by_reentrant_handler;
  // The nested load registers the recorder's handler, not this one. Passing this one again could
  // make each insert event start another load without end, and would upset the count.
  EXPECT_EQ(reentered->BSPLoad(uuid, EventRecorder::Handler, AcceptBfps, AcceptFree), BioAPI_OK);
  // Pairs with the nested load, so the load count is back where it was when the handler returns.
  EXPECT_EQ(reentered->BSPUnload(uuid), BioAPI_OK);
  return BioAPI_OK;
}

TEST_F(LifecycleTest, AnEventHandlerMayCallTheProviderAgain) {
  const PluggedSensor sensor = Plug();
  // Must be set before BSPLoad, which already raises the insert event, and so calls the handler,
  // before it returns.
  reentered = &sp();
  ASSERT_EQ(sp().BSPLoad(uuid(), ReentrantHandler, AcceptBfps, AcceptFree), BioAPI_OK);
  // With the sensor gone, the probe in the attach fails and raises the second event, this time
  // from within an attach.
  ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());
  ASSERT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, sensor.instance_id}}), BioAPI_OK);
  EXPECT_EQ(heard_by_reentrant_handler, 2) << "the insert at load and the fault at attach";
  EXPECT_EQ(Unload(), BioAPI_OK);
}

}  // namespace
}  // namespace torven::testing
