// The device adapter's test fixture: a fresh machine root, the fake
// framework, a fake clock and an error list that records what it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "modalhub/VeinModality/adapter/device_adapter_core.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/modalhub/adapter/fake_bioapi.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::vein::testing {

// The defaulted comparison lets a test match a whole entry at once, so a framework code and an
// HRESULT with the same number stay different.
struct RecordedError {
  bool bioapi;
  int64_t number;
  friend bool operator==(const RecordedError&, const RecordedError&) = default;
};

// Both add methods go through Add, which takes lock_, so the adapter may report from any thread.
// Tests read entries without the lock, so they must do so only when no other thread can still add.
class RecordingErrors : public AdapterErrors {
 public:
  void AddError(com::HRESULT hr) override { Add({false, hr}); }
  // The source text is kept beside the entries, not in them: only the latest one survives, and
  // ClearErrors leaves it in place.
  void AddBioApiError(BioAPI_RETURN code, const std::u16string& source) override {
    last_source = source;
    Add({true, code});
  }
  void ClearErrors() override {
    std::lock_guard guard(lock_);
    entries.clear();
  }
  std::vector<RecordedError> entries;
  std::u16string last_source;

 private:
  void Add(RecordedError entry) {
    std::lock_guard guard(lock_);
    entries.push_back(entry);
  }
  std::mutex lock_;
};

class DeviceAdapterTest : public torven::testing::MachineRootTest {
 protected:
  // Members are built before this body runs, so adapter_ already exists when the fake is replaced.
  // That works because BindFake hands out a static table, whose functions look up the current fake
  // at each call.
  DeviceAdapterTest() {
    ResetFake();
    platform::registry::SetMachineWriteAllowedForTesting(true);
  }
  ~DeviceAdapterTest() override { platform::registry::SetMachineWriteAllowedForTesting(std::nullopt); }

  void TearDown() override {
    // The adapter goes first so that whatever its destructor gives back is counted before the
    // balances are checked.
    adapter_.reset();
    EXPECT_EQ(Fake().live_blocks, 0) << "framework blocks not given back";
    EXPECT_EQ(Fake().live_birs, 0) << "BIR handles not freed";
  }

  DeviceAdapterCore& adapter() { return *adapter_; }
  // emplace destroys the adapter in place before it builds the new one, so references from an
  // earlier adapter() call are no longer for use.
  void MakeAdapter(BioApiBinder binder) { adapter_.emplace(binder, errors_); }

  // A value under the product settings root.
  static void SetSetting(const char16_t* name, platform::registry::ValueType type, const std::vector<uint8_t>& data) {
    auto key = platform::registry::Key::Create(platform::registry::Hive::kLocalMachine,
                                               u"Software\\NORTAVI SOFT\\TORVEN", platform::registry::Access::kAll);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(std::u16string_view(name), type, data).ok());
  }

  platform::FakeClock clock_;
  // Declared ahead of adapter_, so it is built before the adapter that is given it and destroyed
  // after.
  RecordingErrors errors_;
  std::optional<DeviceAdapterCore> adapter_{std::in_place, &BindFake, errors_};
};

}  // namespace torven::vein::testing
