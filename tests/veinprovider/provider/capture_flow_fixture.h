// One attach session on a sensor unit played by a scripted sensor, on a
// fake clock: for the capture loop, its guide dialog and the signals.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "tests/support/machine_root_fixture.h"
#include "tests/veinprovider/provider/scripted_sensor.h"
#include "veinprovider/provider/capture_loop.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider::testing {

inline constexpr BioAPI_HANDLE kFlowHandle = 0x00800007;
inline constexpr BioAPI_UNIT_ID kFlowUnit = 0x4b370001;

class CaptureFlowTest : public torven::testing::MachineRootTest {
 protected:
  CaptureFlowTest();
  ~CaptureFlowTest() override;

  // Loads the provider's settings with these values under its Debug key.
  void UseDebugSettings(std::initializer_list<std::pair<const char*, std::uint32_t>> values);
  ConnectionState Connection();

  platform::FakeClock clock_;
  ScriptedSensor sensor_;
  std::unique_ptr<SessionList> sessions_ = SessionList::Create();
  PendingEvents events_;
  OperationContext context_{*sessions_, events_, kFlowHandle, {}};
  ImagePair pair_{};
};

}  // namespace torven::veinprovider::testing
