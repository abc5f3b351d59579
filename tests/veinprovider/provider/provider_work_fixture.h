// A session list with one attach session on a sensor unit, for the
// provider's work below the entry layer: stores capture records of
// simulated fingers and counts the records the session holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/machine_root_fixture.h"
#include "tests/veinprovider/provider/scripted_guide.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider::testing {

inline constexpr BioAPI_HANDLE kHandle = 0x00800001;
inline constexpr BioAPI_UNIT_ID kUnit = 0x4b370001;

class ProviderWorkTest : public torven::testing::MachineRootTest {
 protected:
  ProviderWorkTest();

  // An intermediate record of `pair` with this purpose and data type,
  // stored in the session.
  BioAPI_BIR_HANDLE StoreCapture(const std::vector<std::uint8_t>& pair, BioAPI_BIR_PURPOSE purpose,
                                 BioAPI_BIR_DATA_TYPE type = BioAPI_BIR_DATA_TYPE_INTERMEDIATE);
  // The template of one placement of a simulated finger, for this purpose.
  BioAPI_BIR_HANDLE StoreTemplate(std::uint64_t finger, std::uint32_t placement, BioAPI_BIR_PURPOSE purpose);
  // The records the session holds (handles 1..64 probed).
  std::vector<BioAPI_BIR_HANDLE> LiveRecords();

  static BioAPI_INPUT_BIR ByHandle(BioAPI_BIR_HANDLE& handle) {
    return BioAPI_INPUT_BIR{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &handle}};
  }

  std::unique_ptr<SessionList> sessions_;
};

}  // namespace torven::veinprovider::testing
