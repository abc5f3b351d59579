/*
 * Checks which application handlers hear the unit events a provider raises, in what order, and how
 * those events change the units that can be attached. A test registers listeners by loading the
 * provider, raises events through the fake's control panel and reads the shared log. Inserts and
 * source events are in the log when RaiseEvent returns; removals and faults arrive on delivery
 * threads, so tests wait for the log or end the framework before they judge it. AttachUnit is the
 * probe for whether a unit is recorded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/bioframework/event_listener.h"
#include "tests/bioframework/framework_fixture.h"

namespace torven::testing {
namespace {

class EventDeliveryTest : public FrameworkTest {
 protected:
  EventDeliveryTest() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_EQ(BioAPI_Init(BioAPI_VERSION_2_0), BioAPI_OK);
    RegisterFake(uuid_);
  }

  void Load(Listener& listener) {
    // The handler and the listener's address form the registration, so an unload has to name the
    // same pair, and the listener must outlive any delivery.
    ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), Listener::Handler, &listener), BioAPI_OK);
  }
  BioAPI_RETURN AttachUnit(BioAPI_UNIT_ID unit) {
    const BioAPI_UNIT_LIST_ELEMENT units[] = {{BioAPI_CATEGORY_SENSOR, unit}};
    BioAPI_HANDLE handle = 0;
    return BioAPI_BSPAttach(uuid_.get(), BioAPI_VERSION_2_0, units, 1, &handle);
  }
  // Ends the framework, which waits for the delivery threads.
  static void Settle() {
    // Repeats until a call no longer succeeds, so repeated inits would be undone too. Afterwards a
    // test can only read its log.
    while (BioAPI_Terminate() == BioAPI_OK) {
    }
  }

  TestUuid uuid_{1};
  EventLog log_;
};

TEST_F(EventDeliveryTest, HandlersHearNewestRegistrationFirst) {
  Listener a{&log_}, b{&log_};
  Load(a);
  Load(b);
  EXPECT_EQ(fake().RaiseEvent(3, BioAPI_NOTIFY_INSERT), BioAPI_OK);
  const auto events = log_.Events();
  ASSERT_EQ(events.size(), 2u) << "inserts are delivered at once";
  EXPECT_EQ(events[0].listener, &b);
  EXPECT_EQ(events[1].listener, &a);
  EXPECT_EQ(events[0].unit, 3u);
  EXPECT_EQ(events[0].type, BioAPI_NOTIFY_INSERT);
}

TEST_F(EventDeliveryTest, APairRegisteredTwiceHearsEachEventOnce) {
  Listener a{&log_};
  Load(a);
  Load(a);
  EXPECT_EQ(fake().RaiseEvent(3, BioAPI_NOTIFY_SOURCE_PRESENT), BioAPI_OK);
  const auto events = log_.Events();
  ASSERT_EQ(events.size(), 1u) << "other types are delivered at once too";
  EXPECT_EQ(events[0].type, BioAPI_NOTIFY_SOURCE_PRESENT);
}

TEST_F(EventDeliveryTest, ANullHandlerHearsNothingButKeepsTheProviderLoaded) {
  Listener a{&log_};
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, nullptr), BioAPI_OK);
  Load(a);
  ASSERT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &a), BioAPI_OK);
  // The registration with the null handler is still there, so the provider itself must not have
  // been unloaded.
  EXPECT_EQ(fake().Calls(FakeEntry::kBSPUnload), 0);
  EXPECT_EQ(fake().RaiseEvent(3, BioAPI_NOTIFY_INSERT), BioAPI_OK);
  EXPECT_TRUE(log_.Events().empty());
}

TEST_F(EventDeliveryTest, InsertedUnitsAreRecordedOnceAndForgottenOnRemoval) {
  Listener a{&log_};
  Load(a);
  EXPECT_EQ(AttachUnit(5), BioAPIERR_INVALID_UNIT_ID);
  ASSERT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_INSERT), BioAPI_OK);
  ASSERT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_INSERT), BioAPI_OK);
  EXPECT_EQ(log_.Events().size(), 2u) << "forwarded each time";
  EXPECT_EQ(AttachUnit(5), BioAPI_OK);
  ASSERT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_REMOVE), BioAPI_OK);
  ASSERT_TRUE(log_.WaitFor(3));
  EXPECT_EQ(log_.Events()[2].type, BioAPI_NOTIFY_REMOVE);
  // Two inserts and one removal: a list that held unit 5 twice would still accept this attach.
  EXPECT_EQ(AttachUnit(5), BioAPIERR_INVALID_UNIT_ID) << "recorded once, so one removal forgets it";
  Settle();
}

TEST_F(EventDeliveryTest, AnInsertWithoutSchemaIsRecordedToo) {
  ASSERT_EQ(BioAPI_BSPLoad(uuid_.get(), nullptr, nullptr), BioAPI_OK);
  ASSERT_EQ(fake().RaiseEvent(8, BioAPI_NOTIFY_INSERT, nullptr), BioAPI_OK);
  EXPECT_EQ(AttachUnit(8), BioAPI_OK);
}

TEST_F(EventDeliveryTest, RemovalsOfUnknownUnitsAreDroppedFaultsAlwaysDelivered) {
  Listener a{&log_};
  Load(a);
  EXPECT_EQ(fake().RaiseEvent(6, BioAPI_NOTIFY_REMOVE), BioAPI_OK);
  EXPECT_EQ(fake().RaiseEvent(6, BioAPI_NOTIFY_FAULT), BioAPI_OK);
  ASSERT_TRUE(log_.WaitFor(1));
  Settle();  // waits for the other delivery thread as well
  const auto events = log_.Events();
  // Only the fault for unit 6 remains. Counting before Settle could miss a removal that was
  // delivered late.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, BioAPI_NOTIFY_FAULT);
  EXPECT_EQ(events[0].unit, 6u);
}

TEST_F(EventDeliveryTest, DelayedEventsCarryTheirOwnCopyOfTheSchema) {
  Listener a{&log_};
  Load(a);
  std::vector<std::uint8_t> property = {1, 2, 3};
  BioAPI_UNIT_SCHEMA schema{};
  schema.UnitId = 6;
  schema.UnitProperty = {3, property.data()};
  ASSERT_EQ(fake().RaiseEvent(6, BioAPI_NOTIFY_FAULT, &schema), BioAPI_OK);
  // The provider may reuse or free its schema as soon as the handler returned.
  std::fill(property.begin(), property.end(), 0xFF);
  property.clear();
  property.shrink_to_fit();
  std::memset(&schema, 0, sizeof schema);
  ASSERT_TRUE(log_.WaitFor(1));
  const auto events = log_.Events();
  EXPECT_TRUE(events[0].had_schema);
  EXPECT_EQ(events[0].property, (std::vector<std::uint8_t>{1, 2, 3}));
  Settle();
}

TEST_F(EventDeliveryTest, EventsOfAProviderThatIsNotLoaded) {
  Listener a{&log_};
  Load(a);
  ASSERT_EQ(BioAPI_BSPUnload(uuid_.get(), Listener::Handler, &a), BioAPI_OK);
  EXPECT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_INSERT), BioAPIERR_INVALID_UUID);
  EXPECT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_SOURCE_PRESENT), BioAPIERR_INVALID_UUID);
  // The raise succeeds although nobody is registered, since the lookup is left to the thread; the
  // two types above report the missing provider directly.
  EXPECT_EQ(fake().RaiseEvent(5, BioAPI_NOTIFY_FAULT), BioAPI_OK) << "its delivery thread finds nobody";
  Settle();
  EXPECT_TRUE(log_.Events().empty());
}

}  // namespace
}  // namespace torven::testing
