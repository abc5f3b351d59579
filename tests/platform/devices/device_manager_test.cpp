/*
 * Drives a device manager with echo devices and a fake driver that counts what it is told.
 * Plugging a device makes the driver create a FakeObject and register interface classes; opening a
 * listed path gives a handle whose requests reach that object. Tests then unplug, re-enumerate,
 * disable, rebalance or put devices to sleep, and read the effects from the shared DriverLog and
 * the interface lists. Time moves only when a test advances the fake clock. The later tests cover
 * overlapped requests, which can stay pending until the device leaves or a cancel ends them.
 */
#include "platform/device_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/devices/fake_usb_function.h"

namespace torven::platform::devices {
namespace {

using Bytes = std::vector<std::uint8_t>;
using usb::testing::EchoFunction;

constexpr Guid kFirstClass{0x9B9E25DF, 0x9587, 0x4E21, {0xA8, 0x45, 0xB4, 0x2C, 0x54, 0xF1, 0x05, 0x52}};
constexpr Guid kSecondClass{0x53D29EF7, 0x377C, 0x4D14, {0x86, 0x4B, 0xEB, 0x3A, 0x85, 0x76, 0x93, 0x59}};
// Answered with the serial number in four bytes. With a smaller output the fake falls through to
// kStatusInvalidDeviceRequest.
constexpr std::uint32_t kWhoAreYou = 0x228010;
// Writes the input to pipe 0x01 and reads the output back from pipe 0x82.
constexpr std::uint32_t kEchoThroughPipes = 0x228014;
constexpr std::uint32_t kWaitForRemoval = 0x22800C;  // pends until the device leaves

// What the fake driver's objects saw, shared so tests can look after the
// objects are gone.
struct DriverLog {
  // The counters are atomic because the concurrency test has four threads opening and closing
  // while a fifth plugs and unplugs.
  std::atomic<int> added{0};
  std::atomic<int> creates{0};
  std::atomic<int> closes{0};
  std::atomic<int> removals{0};
  std::atomic<int> sleeps{0};
  std::atomic<int> wakes{0};
  std::atomic<int> cancel_removes{0};
  std::atomic<int> stops{0};
  std::atomic<int> cancel_stops{0};
  std::atomic<int> restarts{0};
  std::atomic<int> destroyed{0};
  // Port of the device added most recently, overwritten by each AddDevice.
  std::atomic<std::uint32_t> last_port{0};
  std::atomic<NtStatus> query_answer{kStatusSuccess};  // QueryRemove and QueryStop
  std::atomic<NtStatus> restart_answer{kStatusSuccess};
  std::mutex names_mutex;
  // One entry per successful Create, in order, and empty when the bare interface path was opened.
  // Guarded by names_mutex.
  std::vector<std::string> file_names;
};

// The driver's side of one arrival of a device. A device that comes back gets a new object, so an
// old handle goes on talking to the object that was removed.
class FakeObject final : public DeviceObject {
 public:
  FakeObject(std::shared_ptr<usb::UsbDevice> usb, std::shared_ptr<DriverLog> log, bool single_open)
      : usb_(std::move(usb)), log_(std::move(log)), single_open_(single_open) {}

  // Together with removals this tells an orderly removal, which only destroys the object, from a
  // surprise one, which calls Removed first.
  ~FakeObject() override { ++log_->destroyed; }

  NtStatus Create(std::string_view file_name) override {
    // exchange tests and sets in one step, so of two opens at the same moment just one gets
    // through. A refused open returns before it is counted.
    if (single_open_ && open_.exchange(true)) return kStatusInvalidParameter;
    ++log_->creates;
    std::lock_guard lock(log_->names_mutex);
    log_->file_names.emplace_back(file_name);
    return kStatusSuccess;
  }
  // Waits for removal pend, with a cancel routine; the rest end at once.
  void StartIoControl(std::shared_ptr<IoRequest> request) override {
    // After removal a wait would have nothing left to end it, so it takes the ordinary route and
    // IoControl refuses it.
    if (request->Code() != kWaitForRemoval || removed_) return DeviceObject::StartIoControl(std::move(request));
    // Runs if the request is cancelled while it is pending. It takes the request off the list
    // first, then ends it.
    const bool cancelable = request->SetCancelRoutine([this](IoRequest& cancelled) {
      Forget(cancelled);
      cancelled.Complete(kStatusCancelled, 0);
    });
    // False means that the request was cancelled before the routine was set. The routine will not
    // run then, so the request has to be ended here.
    if (!cancelable) return request->Complete(kStatusCancelled, 0);
    std::lock_guard lock(waits_mutex_);
    // The list shares ownership, which keeps the request alive while it is pending.
    waits_.push_back(std::move(request));
  }
  void Close() override {
    // Lets a single-open device be opened again.
    open_ = false;
    ++log_->closes;
  }
  IoResult IoControl(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override {
    // Comes before the code is looked at, so after removal even an unknown code gets
    // kStatusInvalidParameter. The tests use this to tell a removed object from a present one.
    if (removed_) return {kStatusInvalidParameter, 0};
    if (code == kWhoAreYou && output.size() >= 4) {
      const std::uint32_t serial = usb_->SerialNumber();
      std::memcpy(output.data(), &serial, 4);
      // The second value is the number of output bytes filled, which decides how much an
      // overlapped request copies back.
      return {kStatusSuccess, 4};
    }
    if (code == kEchoThroughPipes) {
      const auto written = usb_->WritePipe(0x01, input, 3000);
      // A failed write ends the request with its own status, and no read is tried.
      if (!written.ok()) return {written.status, 0};
      const auto read = usb_->ReadPipe(0x82, output, 3000);
      // The read's status is passed on unchanged, so a device that left after the write shows up
      // as kStatusDeviceNotConnected.
      return {read.status, read.bytes};
    }
    return {kStatusInvalidDeviceRequest, 0};
  }
  void Removed() override {
    removed_ = true;
    ++log_->removals;
    std::vector<std::shared_ptr<IoRequest>> waits;
    {
      std::lock_guard lock(waits_mutex_);
      // The list is emptied under the lock, but the requests are ended after it is released,
      // because the cancel routine takes the same mutex through Forget.
      waits.swap(waits_);
    }
    for (const auto& wait : waits) {
      // ClearCancelRoutine returns false if a cancel has already taken the routine. The routine
      // then ends the request, and ending it here too would make two completions compete.
      if (wait->ClearCancelRoutine()) wait->Complete(kStatusSuccess, 0);
    }
  }
  NtStatus QueryRemove() override { return log_->query_answer; }
  void CancelRemove() override { ++log_->cancel_removes; }
  NtStatus QueryStop() override { return log_->query_answer; }
  void CancelStop() override { ++log_->cancel_stops; }
  void Stop() override { ++log_->stops; }
  NtStatus Restart() override {
    ++log_->restarts;
    return log_->restart_answer;
  }
  void EnterSleep() override { ++log_->sleeps; }
  void LeaveSleep() override { ++log_->wakes; }

 private:
  // Finds the request by address, since the cancel routine gets a reference and no shared pointer.
  // An unlisted request is no error. Erasing drops the list's ownership while the routine still
  // has to complete the request, so whoever cancels must hold a reference of their own.
  void Forget(IoRequest& request) {
    std::lock_guard lock(waits_mutex_);
    std::erase_if(waits_, [&](const auto& listed) { return listed.get() == &request; });
  }

  std::shared_ptr<usb::UsbDevice> usb_;
  std::shared_ptr<DriverLog> log_;
  std::mutex waits_mutex_;
  std::vector<std::shared_ptr<IoRequest>> waits_;
  const bool single_open_;
  std::atomic<bool> open_{false};
  // Goes from false to true once and is not cleared again.
  std::atomic<bool> removed_{false};
};

// Registers the first class for every device and the second only for
// bcdDevice 0x0000 to 0x000F, as the WDM driver does.
class FakeDriver final : public DeviceDriver {
 public:
  explicit FakeDriver(bool single_open = false) : single_open_(single_open) {}
  std::unique_ptr<DeviceObject> AddDevice(std::shared_ptr<usb::UsbDevice> device,
                                          InterfaceRegistrar& interfaces) override {
    ++log->added;
    log->last_port = device->PortNumber();
    interfaces.Register(kFirstClass);
    if (device->Descriptor().bcd_device <= 0x000F) interfaces.Register(kSecondClass);
    // The device is moved away last, because its port and descriptor are read above.
    return std::make_unique<FakeObject>(std::move(device), log, single_open_);
  }
  // Shared by all objects of this driver, so the counts add up over devices and arrivals.
  const std::shared_ptr<DriverLog> log = std::make_shared<DriverLog>();

 private:
  const bool single_open_;
};

// Uses the ids under which the tests register their driver. Serial 0x11 gives a path with
// usb#vid_4e56&pid_4b37#00000011# before the class.
std::string PathOf(std::uint32_t serial, const Guid& cls) { return DeviceInterfacePath(0x4E56, 0x4B37, serial, cls); }

// Fails the test if the request fails, but still returns: the buffer starts as zeros, so the
// result is then 0 unless bytes were written.
std::uint32_t AskWho(DeviceHandle& handle) {
  std::uint32_t serial = 0;
  Bytes out(4);
  const IoResult result = handle.IoControl(kWhoAreYou, {}, out);
  EXPECT_EQ(result.status, kStatusSuccess);
  EXPECT_EQ(result.information, 4u);
  std::memcpy(&serial, out.data(), 4);
  return serial;
}

class DeviceManagerTest : public ::testing::Test {
 protected:
  // Declared before manager_, so it exists before the manager is built and outlives it.
  FakeClock clock_;
  DeviceManager manager_;
  std::shared_ptr<FakeDriver> driver_ = std::make_shared<FakeDriver>();
};

TEST_F(DeviceManagerTest, PathsHaveTheUsbInterfacePathForm) {
  EXPECT_EQ(DeviceInterfacePath(0x04D8, 0x00AF, 0x4B370001, kFirstClass),
            "\\\\?\\usb#vid_04d8&pid_00af#4b370001#{9b9e25df-9587-4e21-a845-b42c54f10552}");
  const std::string path = PathOf(0x1A, kSecondClass);
  EXPECT_EQ(path.substr(0, 8), "\\\\?\\usb#");       // 8-character prefix
  EXPECT_EQ(path.substr(8, 17), "vid_4e56&pid_4b37");  // 17-character hardware id
  // The prefix and hardware id take 8 + 17 = 25 characters and a separator sits at index 25, so
  // the instance id starts at 26.
  EXPECT_EQ(path.substr(26, 8), "0000001a");           // 8 hex digits of the instance id
}

TEST_F(DeviceManagerTest, DriversAddDevicesPresentBeforeAndAfterThem) {
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());  // no driver yet
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  // The pair of ids is taken, so even a different driver object is refused.
  EXPECT_EQ(manager_.RegisterDriver(0x4E56, 0x4B37, std::make_shared<FakeDriver>()).error(), kErrorAlreadyExists);
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x22, 0x0010)));
  // One device was added when the driver registered, the other when it was plugged.
  EXPECT_EQ(driver_->log->added, 2);

  EXPECT_EQ(manager_.ListInterfaces(kFirstClass), (std::vector<std::string>{PathOf(0x11, kFirstClass),
                                                                           PathOf(0x22, kFirstClass)}));
  // The driver left the second class out for bcdDevice 0x0010.
  EXPECT_EQ(manager_.ListInterfaces(kSecondClass), (std::vector<std::string>{PathOf(0x11, kSecondClass)}));

  // A different function object with the same serial number still counts as a duplicate.
  const auto duplicate = manager_.Plug(std::make_shared<EchoFunction>(0x11));
  EXPECT_EQ(duplicate.error(), kErrorAlreadyExists);
  EXPECT_EQ(manager_.Plug(nullptr).error(), kErrorInvalidParameter);
}

TEST_F(DeviceManagerTest, OpenByPathDispatchesToTheDeviceBehindIt) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x22)));

  std::string shouted = PathOf(0x22, kFirstClass);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto handle = manager_.Open(shouted);  // paths compare case-insensitively
  ASSERT_TRUE(handle) << handle.error();
  // The handle reports the path as listed, not in the caller's spelling.
  EXPECT_EQ((*handle)->Path(), PathOf(0x22, kFirstClass));
  EXPECT_EQ(AskWho(**handle), 0x22u);

  const Bytes sent{5, 6, 7};
  Bytes echoed(3);
  const IoResult echo = (*handle)->IoControl(kEchoThroughPipes, sent, echoed);
  EXPECT_EQ(echo.status, kStatusSuccess);
  EXPECT_EQ(echoed, sent);
  EXPECT_EQ((*handle)->IoControl(0x228FFC, {}, {}).status, kStatusInvalidDeviceRequest);

  EXPECT_EQ(manager_.Open(PathOf(0x33, kFirstClass)).error(), kErrorFileNotFound);
  EXPECT_EQ(manager_.Open("").error(), kErrorFileNotFound);
  // The two failed opens did not get as far as the driver.
  EXPECT_EQ(driver_->log->creates, 1);
  handle = Result<std::unique_ptr<DeviceHandle>>::Error(kErrorInvalidHandle);  // closes the handle
  EXPECT_EQ(driver_->log->closes, 1);
}

TEST_F(DeviceManagerTest, ADriverMayRefuseAnOpen) {
  auto single = std::make_shared<FakeDriver>(/*single_open=*/true);
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, single).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  auto first = manager_.Open(PathOf(0x11, kSecondClass));
  ASSERT_TRUE(first);
  // The status returned by Create reaches the caller as the matching Win32 error.
  EXPECT_EQ(manager_.Open(PathOf(0x11, kSecondClass)).error(), kErrorInvalidParameter);  // Win32 form
  // Replacing the result destroys the first handle, and its Close frees the device for the next
  // open.
  first = Result<std::unique_ptr<DeviceHandle>>::Error(kErrorInvalidHandle);
  EXPECT_TRUE(manager_.Open(PathOf(0x11, kSecondClass)));
}

TEST_F(DeviceManagerTest, UnpluggedDevicesLeaveTheListButOpenHandlesStillReachTheirDriver) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  auto handle = manager_.Open(PathOf(0x11, kFirstClass));
  ASSERT_TRUE(handle);

  ASSERT_TRUE(manager_.Unplug(0x11).ok());
  EXPECT_EQ(driver_->log->removals, 1);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  EXPECT_EQ(manager_.Open(PathOf(0x11, kFirstClass)).error(), kErrorFileNotFound);
  // The empty output would earn kStatusInvalidDeviceRequest from a present device.
  // kStatusInvalidParameter shows that the object noted its removal.
  EXPECT_EQ((*handle)->IoControl(kWhoAreYou, {}, {}).status, kStatusInvalidParameter);  // its driver knows
  EXPECT_EQ(manager_.Unplug(0x11).error(), kErrorFileNotFound);
  EXPECT_EQ(manager_.Reenumerate(0x11, 0).error(), kErrorFileNotFound);
}

TEST_F(DeviceManagerTest, ReenumeratedDevicesComeBackOnTheirPathsAfterTheirAbsence) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  // Kept by the test so that power_ups can be read after the device has come back.
  auto function = std::make_shared<EchoFunction>(0x11);
  ASSERT_TRUE(manager_.Plug(function));
  auto old_handle = manager_.Open(PathOf(0x11, kFirstClass));
  ASSERT_TRUE(old_handle);

  // The device leaves during this call and stays away for 2000: at 1999 it is still missing, and
  // one step later it is listed again.
  ASSERT_TRUE(manager_.Reenumerate(0x11, 2000).ok());
  EXPECT_EQ(driver_->log->removals, 1);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  clock_.Advance(1999);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  clock_.Advance(1);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass), (std::vector<std::string>{PathOf(0x11, kFirstClass)}));
  EXPECT_EQ(driver_->log->added, 2);  // a new arrival
  // Powered once when plugged and once on its return.
  EXPECT_EQ(function->power_ups, 2);

  // The old handle belongs to the arrival that went away; a new open works.
  Bytes buffer(1);
  EXPECT_EQ((*old_handle)->IoControl(kEchoThroughPipes, Bytes{1}, buffer).status, kStatusInvalidParameter);
  auto new_handle = manager_.Open(PathOf(0x11, kFirstClass));
  ASSERT_TRUE(new_handle);
  EXPECT_EQ(AskWho(**new_handle), 0x11u);

  // With an absence of zero the device leaves and returns within the call, so the clock need not
  // move.
  ASSERT_TRUE(manager_.Reenumerate(0x11, 0).ok());  // back at once
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass).size(), 1u);
  EXPECT_EQ(driver_->log->added, 3);
}

TEST_F(DeviceManagerTest, ADeviceLeavingByItselfIsNoticedAtTheNextCall) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  auto function = std::make_shared<EchoFunction>(0x11);
  ASSERT_TRUE(manager_.Plug(function));
  auto handle = manager_.Open(PathOf(0x11, kFirstClass));
  ASSERT_TRUE(handle);
  // Runs when a packet reaches the device, which then takes itself off the bus for 500 without the
  // manager being asked.
  function->on_out = [](usb::UsbPort& port) { port.Reenumerate(500); };

  Bytes buffer(1);
  // The packet goes out, then the device is off the bus: the read fails.
  EXPECT_EQ((*handle)->IoControl(kEchoThroughPipes, Bytes{1}, buffer).status, kStatusDeviceNotConnected);
  // Otherwise a later packet would make the device leave again.
  function->on_out = nullptr;
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  EXPECT_EQ(driver_->log->removals, 1);
  clock_.Advance(500);
  // Lets the manager take the returned device in without any other request to prompt it.
  manager_.Poll();
  EXPECT_EQ(driver_->log->added, 2);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass).size(), 1u);
}

TEST_F(DeviceManagerTest, DestroyingTheManagerRemovesItsDevices) {
  // A copy of the shared pointer, so the counts can be read whatever becomes of the driver.
  auto log = driver_->log;
  {
    DeviceManager manager;
    ASSERT_TRUE(manager.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
    ASSERT_TRUE(manager.Plug(std::make_shared<EchoFunction>(0x11)));
    ASSERT_TRUE(manager.Plug(std::make_shared<EchoFunction>(0x22)));
  }
  // Destroying the manager counts as a surprise for its devices: Removed was called on both.
  EXPECT_EQ(log->removals, 2);
}

TEST_F(DeviceManagerTest, AScheduledReenumerationKeepsTheDeviceListedUntilItsTime) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  // The first number is the absence, the second the delay before it. The device leaves at 2000 and
  // returns at 2000 + 1000 = 3000, and the steps below look just before and exactly at both
  // moments.
  ASSERT_TRUE(manager_.Reenumerate(0x11, 1000, 2000).ok());
  const std::vector<std::string> listed{PathOf(0x11, kFirstClass)};
  clock_.Advance(1999);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass), listed);
  clock_.Advance(1);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  EXPECT_EQ(driver_->log->removals, 1);
  clock_.Advance(999);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  clock_.Advance(1);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass), listed);
  EXPECT_EQ(driver_->log->added, 2);
  // Back on the bus, it does not leave again by itself.
  clock_.Advance(5000);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass), listed);
  // An unknown serial is refused right away, even though the departure would be due later.
  EXPECT_EQ(manager_.Reenumerate(0x99, 0, 10).error(), kErrorFileNotFound);
}

TEST_F(DeviceManagerTest, SleepAndWakeReachEachPresentDeviceOnce) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  auto first = std::make_shared<EchoFunction>(0x11);
  ASSERT_TRUE(manager_.Plug(first));
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x22)));
  manager_.WakeMachine();  // awake already: nothing
  EXPECT_EQ(driver_->log->wakes, 0);
  manager_.SleepMachine();
  manager_.SleepMachine();
  // Two devices heard one sleep each. Had the second call counted, this would be 4.
  EXPECT_EQ(driver_->log->sleeps, 2);
  manager_.WakeMachine();
  EXPECT_EQ(driver_->log->wakes, 2);
  EXPECT_EQ(first->power_ups, 2);  // the bus powers it again
}

TEST_F(DeviceManagerTest, DevicesTakeTheLowestFreeHubPortAndKeepItWhenTheyComeBack) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  EXPECT_EQ(driver_->log->last_port, 1u);
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x22)));
  EXPECT_EQ(driver_->log->last_port, 2u);
  ASSERT_TRUE(manager_.Unplug(0x11).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x33)));
  // Unplugging 0x11 freed port 1, and the newcomer takes it rather than port 3.
  EXPECT_EQ(driver_->log->last_port, 1u);
  ASSERT_TRUE(manager_.Reenumerate(0x22, 0).ok());
  EXPECT_EQ(driver_->log->last_port, 2u);
}

TEST_F(DeviceManagerTest, AnOpenHandleKeepsItsDriverAfterTheManagerWent) {
  std::weak_ptr<FakeDriver> weak_driver = driver_;
  std::unique_ptr<DeviceHandle> handle;
  {
    DeviceManager manager;
    // The fixture gives up its own reference here, so weak_driver shows whether something else
    // still owns the driver.
    ASSERT_TRUE(manager.RegisterDriver(0x4E56, 0x4B37, std::move(driver_)).ok());
    ASSERT_TRUE(manager.Plug(std::make_shared<EchoFunction>(0x11)));
    auto opened = manager.Open(PathOf(0x11, kFirstClass));
    ASSERT_TRUE(opened.ok());
    handle = std::move(*opened);
  }
  // The manager is gone, and the open handle is what keeps the driver alive.
  EXPECT_FALSE(weak_driver.expired());
  handle.reset();
  EXPECT_TRUE(weak_driver.expired());
}

TEST(SystemDeviceManagerTest, IsWhatWasInstalledLast) {
  // Holds only if no earlier test left a manager installed, which is why this test ends by
  // installing null.
  EXPECT_EQ(SystemDeviceManager(), nullptr);
  auto first = std::make_shared<DeviceManager>();
  auto second = std::make_shared<DeviceManager>();
  // Setting returns the manager that was installed before.
  EXPECT_EQ(SetSystemDeviceManager(first), nullptr);
  EXPECT_EQ(SystemDeviceManager(), first);
  EXPECT_EQ(SetSystemDeviceManager(second), first);
  EXPECT_EQ(SetSystemDeviceManager(nullptr), second);
  EXPECT_EQ(SystemDeviceManager(), nullptr);
}

TEST(DeviceManagerConcurrencyTest, ListingOpeningAndRequestsRaceWithPlugAndPlay) {
  DeviceManager manager;
  auto driver = std::make_shared<FakeDriver>();
  ASSERT_TRUE(manager.RegisterDriver(0x4E56, 0x4B37, driver).ok());
  ASSERT_TRUE(manager.Plug(std::make_shared<EchoFunction>(0x11)));
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&] {
      while (!stop) {
        for (const std::string& path : manager.ListInterfaces(kFirstClass)) {
          auto handle = manager.Open(path);
          if (!handle) continue;  // it went away in between
          Bytes out(4);
          const IoResult result = (*handle)->IoControl(kWhoAreYou, {}, out);
          // The device may be removed between the open and the request, so a refusal by the
          // removed object is as valid as an answer.
          EXPECT_TRUE(result.status == kStatusSuccess || result.status == kStatusInvalidParameter);
        }
      }
    });
  }
  // In each round 0x22 comes and goes while 0x11 leaves and returns, so the users meet both kinds
  // of change.
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(manager.Plug(std::make_shared<EchoFunction>(0x22)));
    ASSERT_TRUE(manager.Reenumerate(0x11, 0).ok());
    ASSERT_TRUE(manager.Unplug(0x22).ok());
  }
  stop = true;
  for (std::thread& user : users) user.join();
  // Each handle lives for one pass of the inner loop, so after the joins they are all closed and
  // the two counts must match.
  EXPECT_EQ(driver->log->creates, driver->log->closes);
  EXPECT_EQ(manager.ListInterfaces(kFirstClass), (std::vector<std::string>{PathOf(0x11, kFirstClass)}));
}

// ---------------------------------------------------------------------------
// Overlapped requests and cancellation

std::shared_ptr<Event> MakeEvent() {
  // The event starts out signalled, so a later timeout on it proves that starting a request reset
  // it.
  auto event = Event::Create(EventReset::kManual, true);
  EXPECT_TRUE(event.ok());
  return std::shared_ptr<Event>(std::move(*event));
}

class OverlappedTest : public DeviceManagerTest {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so the tests can rely on handle_.
  void SetUp() override {
    ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
    ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
    auto opened = manager_.Open(PathOf(0x11, kFirstClass));
    ASSERT_TRUE(opened.ok());
    handle_ = std::move(*opened);
  }
  // Belongs to the derived fixture and is therefore destroyed before the manager in the base.
  std::unique_ptr<DeviceHandle> handle_;
};

TEST_F(OverlappedTest, ARequestThatEndsAtOnceCopiesItsOutputAndSetsTheEvent) {
  Overlapped overlapped{MakeEvent(), nullptr};
  // The filler 0xEE marks bytes that the request did not write.
  Bytes out(8, 0xEE);
  const IoResult result = handle_->IoControl(kWhoAreYou, {}, out, overlapped);
  EXPECT_EQ(result.status, kStatusSuccess);
  EXPECT_EQ(result.information, 4u);
  EXPECT_EQ(out, (Bytes{0x11, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));  // only the filled bytes are copied
  EXPECT_EQ(overlapped.event->Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(handle_->OverlappedResult(overlapped, false).information, 4u);
  EXPECT_FALSE(handle_->CancelIo());  // nothing under way
}

TEST_F(OverlappedTest, APendingRequestEndsWhenTheDeviceLeavesAndSetsItsEventThen) {
  Overlapped overlapped{MakeEvent(), nullptr};
  EXPECT_EQ(handle_->IoControl(kWaitForRemoval, {}, {}, overlapped).status, kStatusPending);
  EXPECT_EQ(overlapped.event->Wait(0), WaitResult::kTimeout);  // reset when the request started
  EXPECT_EQ(handle_->OverlappedResult(overlapped, false).status, kStatusPending);

  // Blocks until the request ends. Unplugging makes the driver complete it with success, and the
  // result is the same whichever thread gets there first.
  std::thread waiter([&] { EXPECT_EQ(handle_->OverlappedResult(overlapped, true).status, kStatusSuccess); });
  ASSERT_TRUE(manager_.Unplug(0x11).ok());
  waiter.join();
  EXPECT_EQ(overlapped.event->Wait(0), WaitResult::kSignalled);
}

TEST_F(OverlappedTest, CancelIoEndsTheChosenRequestOrAllOfTheHandles) {
  Overlapped first{MakeEvent(), nullptr};
  Overlapped second{MakeEvent(), nullptr};
  ASSERT_EQ(handle_->IoControl(kWaitForRemoval, {}, {}, first).status, kStatusPending);
  ASSERT_EQ(handle_->IoControl(kWaitForRemoval, {}, {}, second).status, kStatusPending);

  // With an argument, just that request is cancelled and the first stays pending. Without one,
  // whatever is left on the handle goes.
  EXPECT_TRUE(handle_->CancelIo(&second));
  EXPECT_EQ(handle_->OverlappedResult(second, true).status, kStatusCancelled);
  EXPECT_EQ(handle_->OverlappedResult(first, false).status, kStatusPending);

  EXPECT_TRUE(handle_->CancelIo());
  EXPECT_EQ(handle_->OverlappedResult(first, true).status, kStatusCancelled);
  EXPECT_FALSE(handle_->CancelIo());
  // No request was started with this one, so there is no result to report.
  Overlapped unused;
  EXPECT_EQ(handle_->OverlappedResult(unused, false).status, kStatusInvalidParameter);
}

TEST_F(OverlappedTest, ClosingAHandleCancelsItsRequestsBeforeTheDriverHearsTheClose) {
  Overlapped overlapped{MakeEvent(), nullptr};
  ASSERT_EQ(handle_->IoControl(kWaitForRemoval, {}, {}, overlapped).status, kStatusPending);
  // Holds the request itself, so its result can be read after the handle is gone.
  const auto request = overlapped.request;
  handle_.reset();
  EXPECT_EQ(request->Result()->status, kStatusCancelled);
  EXPECT_EQ(driver_->log->closes, 1);
}

TEST(IoRequestTest, CancelFollowsTheKernelsRule) {
  std::array<std::uint8_t, 2> out{};
  const std::array<std::uint8_t, 3> in{1, 2, 3};

  // Cancelled before the driver set its routine: the driver finishes it.
  auto early = IoRequest::Create(7, in, out);
  early->Cancel();
  EXPECT_TRUE(early->IsCancelled());
  // The refusal tells the driver to complete the request itself, as FakeObject does in
  // StartIoControl.
  EXPECT_FALSE(early->SetCancelRoutine([](IoRequest&) {}));

  // Cancelled while the routine is set: the routine runs once and completes.
  auto pending = IoRequest::Create(7, in, out);
  int runs = 0;
  ASSERT_TRUE(pending->SetCancelRoutine([&](IoRequest& request) {
    ++runs;
    request.Complete(kStatusCancelled, 0);
  }));
  pending->Cancel();
  // The second cancel finds the routine already taken, so runs stays at 1.
  pending->Cancel();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(pending->ClearCancelRoutine());  // taken by the cancel
  EXPECT_EQ(pending->Result()->status, kStatusCancelled);

  // Taken back before any cancel: the driver completes; the first completion counts.
  auto completed = IoRequest::Create(7, in, out);
  // Shares the counter with the routine above: if runs is still 1 at the end, this one did not
  // run.
  ASSERT_TRUE(completed->SetCancelRoutine([&](IoRequest&) { ++runs; }));
  EXPECT_TRUE(completed->ClearCancelRoutine());
  EXPECT_TRUE(std::ranges::equal(completed->Input(), in));
  completed->Output()[0] = 0xAB;
  completed->Output()[1] = 0xCD;
  // The reported count is cut to the size of the output, so 99 becomes 2.
  completed->Complete(kStatusSuccess, 99);  // more than the output holds
  // Comes too late, as does the cancel after it: the first result stands.
  completed->Complete(kStatusUnsuccessful, 0);
  completed->Cancel();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(completed->Wait().status, kStatusSuccess);
  EXPECT_EQ(completed->Wait().information, 2u);
  EXPECT_EQ(out, (std::array<std::uint8_t, 2>{0xAB, 0xCD}));
}

// ---------------------------------------------------------------------------
// Names inside a device, and orderly Plug and Play changes

TEST_F(DeviceManagerTest, ANameAfterTheInterfacePathReachesTheDriver) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  const std::string path = PathOf(0x11, kFirstClass);
  // This handle is closed at once, but its open leaves the empty name that heads the list below.
  ASSERT_TRUE(manager_.Open(path).ok());
  const auto named = manager_.Open(path + "\\PIPE00");
  ASSERT_TRUE(named.ok());
  EXPECT_EQ((*named)->Path(), path + "\\PIPE00");
  // Without the backslash the text is just a longer, unknown path, and the driver is not asked.
  EXPECT_EQ(manager_.Open(path + "PIPE00").error(), kErrorFileNotFound);  // not inside the interface
  std::lock_guard lock(driver_->log->names_mutex);
  EXPECT_EQ(driver_->log->file_names, (std::vector<std::string>{"", "\\PIPE00"}));
}

TEST_F(DeviceManagerTest, DisablingAsksTheDriverAndWaitsForTheLastHandle) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  const auto& log = driver_->log;
  {
    auto handle = manager_.Open(PathOf(0x11, kFirstClass));
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(manager_.Disable(0x11).error(), 2404u);  // a handle is open
    // A removal that does not go through is called off, so the driver can carry on. The same holds
    // for the veto below.
    EXPECT_EQ(log->cancel_removes, 1);
  }
  // The handle is closed by now, so the refusal comes from the driver alone.
  log->query_answer = kStatusInvalidDeviceState;
  EXPECT_EQ(manager_.Disable(0x11).error(), Win32FromNtStatus(kStatusInvalidDeviceState));  // vetoed
  EXPECT_EQ(log->cancel_removes, 2);
  log->query_answer = kStatusSuccess;

  ASSERT_TRUE(manager_.Disable(0x11).ok());
  // The object is destroyed within the call, with no open handle left to keep it.
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_EQ(log->removals, 0);  // an orderly removal, not a surprise
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  EXPECT_EQ(manager_.Disable(0x11).error(), kErrorFileNotFound);

  ASSERT_TRUE(manager_.Enable(0x11).ok());
  // Enabling is a new arrival: the driver is asked to add the device again and makes a second
  // object.
  EXPECT_EQ(log->added, 2);
  EXPECT_EQ(manager_.ListInterfaces(kFirstClass).size(), 1u);
  EXPECT_EQ(manager_.Enable(0x11).error(), kErrorFileNotFound);  // not disabled
}

TEST_F(DeviceManagerTest, RebalancingStopsAndRestartsTheDeviceUnlessTheDriverVetoes) {
  ASSERT_TRUE(manager_.RegisterDriver(0x4E56, 0x4B37, driver_).ok());
  ASSERT_TRUE(manager_.Plug(std::make_shared<EchoFunction>(0x11)));
  const auto& log = driver_->log;

  // With the driver's consent the same object is stopped and restarted. It is not replaced.
  ASSERT_TRUE(manager_.Rebalance(0x11).ok());
  EXPECT_EQ(log->stops, 1);
  EXPECT_EQ(log->restarts, 1);

  log->query_answer = kStatusInvalidDeviceState;
  EXPECT_FALSE(manager_.Rebalance(0x11).ok());
  EXPECT_EQ(log->cancel_stops, 1);
  // Still the one stop from the first rebalance: a veto ends the attempt before Stop.
  EXPECT_EQ(log->stops, 1);

  log->query_answer = kStatusSuccess;
  // Applies after the device was already stopped, so the manager cannot simply call the change
  // off.
  log->restart_answer = kStatusNoSuchDevice;  // a failed restart drops the driver
  EXPECT_FALSE(manager_.Rebalance(0x11).ok());
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_TRUE(manager_.ListInterfaces(kFirstClass).empty());
  // No device with this serial was ever plugged.
  EXPECT_EQ(manager_.Rebalance(0x12).error(), kErrorFileNotFound);
}

}  // namespace
}  // namespace torven::platform::devices
