// The library from several threads: the event thread's removal notice, the
// close that ends it without killing it, concurrent opens refused with 28,
// and two sensors captured at once through the process's one I/O flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "platform/ui/window_messages.h"
#include "tests/veinprovider/sensor_interface_wdm/sensor_wdm_fixture.h"

namespace torven::veinprovider {
namespace {

using testing::PluggedSensor;

// Counts the callback's calls and lets a test wait for the first.
struct CallbackSpy {
  // Atomic, like the pointer below, because the library's event thread may write them while the
  // test thread reads.
  std::atomic<int> calls{0};
  std::atomic<SensorDevice*> device{nullptr};
  // A promise can be fulfilled once; a second set_value would throw, so OnSensorEvent sets it on
  // the first call alone and just counts later ones.
  std::promise<void> called;
};

// Runs on the library's thread with the data given to request 13, here the spy's address. The
// device is stored before the promise is fulfilled, so a test that has waited on the future sees
// it.
void OnSensorEvent(SensorDevice* device, std::uintptr_t data) {
  auto* spy = reinterpret_cast<CallbackSpy*>(data);
  spy->device = device;
  if (spy->calls.fetch_add(1) == 0) spy->called.set_value();
}

class SensorEventsTest : public testing::SensorWdmTest {
 protected:
  SensorEventsTest() {
    auto window = platform::ui::MessageWindow::Create();
    EXPECT_TRUE(window.ok());
    window_ = std::move(*window);
  }
  // Registers the window message and the callback on `device`.
  void Register(SensorDevice* device) {
    // Request 12 takes the window and the message number, request 13 the callback and its data.
    // Both answer 0 on success, where opens, closes and captures answer 1.
    EXPECT_EQ(SensorControl(device, 12, window_->Handle(), message_), 0);
    EXPECT_EQ(SensorControl(device, 13, reinterpret_cast<std::uintptr_t>(&OnSensorEvent),
                            reinterpret_cast<std::uintptr_t>(&spy_)),
              0);
  }

  std::unique_ptr<platform::ui::MessageWindow> window_;
  const std::uint32_t message_ = platform::ui::RegisterWindowMessage("NvVeinSP sensor removed");
  CallbackSpy spy_;
};

TEST_F(SensorEventsTest, AnUnpluggedSensorPostsOneMessageAndOneCallbackAndLeavesARecordThatOnlyCloses) {
  const PluggedSensor sensor = Plug();
  SensorDevice* device = OpenSensor(sensor);
  ASSERT_NE(device, nullptr);
  Register(device);
  // The unplug happens with no request in flight, so the notice has to come from the wait the open
  // started.
  ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());

  // The message is posted before the callback is called.
  ASSERT_EQ(spy_.called.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(spy_.device, device);
  const std::optional<platform::ui::Message> message = window_->PeekMessage();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->message, message_);
  EXPECT_EQ(message->wparam, 0u);
  // lparam carries the record's pointer, so a window that serves several sensors can tell which
  // one went.
  EXPECT_EQ(message->lparam, reinterpret_cast<platform::ui::LParam>(device));

  std::array<std::uint8_t, 16> parameters{};
  std::vector<std::uint8_t> image(sensor::kImageSize);
  // After the removal the record still exists but refuses work. Its first close answers 1 and
  // frees it; the second finds no open record and is refused.
  EXPECT_EQ(SensorCaptureFrames(device, 1, parameters.data(), image.data()), kSensorResultBadDevice);
  EXPECT_EQ(SensorControlPilotLed(device, 3, 0, 0, 0), kSensorResultBadDevice);
  EXPECT_EQ(SensorClose(device), 1);
  EXPECT_EQ(SensorClose(device), kSensorResultBadDevice);
  // The close must not repeat the notice: the one message was taken above, and the callback count
  // stays at 1.
  EXPECT_FALSE(window_->PeekMessage());
  EXPECT_EQ(spy_.calls, 1);
  // The freed record serves the next sensor.
  const PluggedSensor next = Plug(SensorConfig(0x4B370002));
  SensorDevice* reopened = OpenSensor(next);
  EXPECT_EQ(SensorClose(reopened), 1);
}

TEST_F(SensorEventsTest, CloseCancelsTheWaitJoinsTheThreadAndTellsNobody) {
  const PluggedSensor sensor = Plug();
  // Three rounds on one sensor: a handle or a wait left behind by one close would make the next
  // round's open fail.
  for (int round = 0; round < 3; ++round) {
    SensorDevice* device = OpenSensor(sensor);
    ASSERT_NE(device, nullptr);
    Register(device);
    ASSERT_EQ(SensorClose(device), 1);
    // Read from the record after its close, so this relies on a closed record's storage staying in
    // place.
    EXPECT_FALSE(device->event_thread);
    // The handle is gone (NtvCap admits one at a time) and so is the wait.
    EXPECT_TRUE(manager_->Open(PathOf(sensor)).ok());
  }
  // The sensor goes after its last close, so a registration that outlived the record would show up
  // here as a message or a call.
  ASSERT_TRUE(manager_->Unplug(sensor.instance_id).ok());
  EXPECT_FALSE(window_->PeekMessage());
  EXPECT_EQ(spy_.calls, 0);
}

TEST_F(SensorEventsTest, AnOpenWhileAnotherRunsInTheProcessGets28AtOnce) {
  const PluggedSensor sensor = Plug();
  const PluggedSensor other = Plug(SensorConfig(0x4B370002));
  // The held RESET parks the first open midway, which makes the overlap certain instead of a
  // matter of timing. Using a different sensor for the second open shows that the refusal covers
  // the process, not one device.
  sensor.recorder->Hold(sensor::RESET);
  std::promise<int> first_result;
  SensorDevice* first = nullptr;
  std::thread opener([&] { first_result.set_value(SensorOpenById(&first, IdOf(sensor).c_str())); });
  while (!sensor.recorder->Holding()) std::this_thread::yield();

  SensorDevice* second = nullptr;
  EXPECT_EQ(SensorOpenById(&second, IdOf(other).c_str()), kSensorResultOpenBusy);
  EXPECT_EQ(second, nullptr);
  // NtvCap resets a sensor as it powers it up for an open, so a count of 0 shows the refused open
  // never got as far as the device.
  EXPECT_EQ(other.recorder->CountOf(sensor::RESET), 0);
  // The release must come before the join, as the opener cannot finish while its RESET is held.
  // After the join, reading `first` no longer races with the thread that writes it.
  sensor.recorder->Release();
  opener.join();
  EXPECT_EQ(first_result.get_future().get(), 1);
  // Once the first open is done, the second goes through.
  second = OpenSensor(other);
  EXPECT_EQ(SensorClose(second), 1);
  EXPECT_EQ(SensorClose(first), 1);
}

TEST_F(SensorEventsTest, TwoSensorsCaptureAtOnceEachItsOwnImages) {
  const PluggedSensor sensors[] = {Plug(SensorConfig(0x4B370001)), Plug(SensorConfig(0x4B370002))};
  SensorDevice* devices[] = {OpenSensor(sensors[0]), OpenSensor(sensors[1])};
  ASSERT_NE(devices[0], nullptr);
  ASSERT_NE(devices[1], nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, i] {
      const std::array<std::uint8_t, 16> parameters{64, 64, 64, 0};
      std::vector<std::uint8_t> image(2 * sensor::kImageSize);
      for (int round = 0; round < 5; ++round) {
        // A failed ASSERT returns from this lambda only, so the other thread and the joins still
        // run.
        ASSERT_EQ(SensorCaptureFrames(devices[i], 2, parameters.data(), image.data()), 1);
        const auto sources = sensors[i].firmware->LastSourceImages();
        ASSERT_EQ(sources.size(), 2u);
        // The frames lie back to back: the first at offset 0, the second at kImageSize. Images
        // swapped between the two sensors would fail the comparison with this sensor's own
        // sources.
        EXPECT_TRUE(std::equal(sources[0].begin(), sources[0].end(), image.begin()));
        EXPECT_TRUE(std::equal(sources[1].begin(), sources[1].end(), image.begin() + sensor::kImageSize));
      }
    });
  }
  // Both captures must be over before the closes, which take away the records they use.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(SensorClose(devices[0]), 1);
  EXPECT_EQ(SensorClose(devices[1]), 1);
}

}  // namespace
}  // namespace torven::veinprovider
