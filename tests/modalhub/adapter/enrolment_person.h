// A person enrolling a finger at the device adapter's capture dialog, as the
// tests and the demo play one: reads each timed prompt, takes the finger off
// a simulated sensor, presses OK (or Cancel on the prompt to decline) and
// lays the finger again once the capture dialog stands. With a folder, the
// first prompt, the capture dialog and the first prompt to place the finger
// again are saved as PNG pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"

namespace torven::vein::testing {

struct EnrolmentPerson {
  std::optional<std::uint32_t> sensor;  // the simulated sensor's instance, if any
  std::uint64_t finger = 0;             // the finger laid on it
  int decline_prompt = -1;              // 0-based prompt answered with Cancel
  std::string snapshots;                // folder for the pictures ("" none)
  std::ostream* out = nullptr;          // where saved pictures are named
};

// Plays `person` through the enrolment's three prompts (fewer when one is
// declined or none comes); the prompts' texts, in order.
std::vector<std::u16string> PlayEnrolment(const EnrolmentPerson& person);

// Enrols at `adapter` (open, its sensor free) as `person` answers the
// capture dialog, the call made from a dialog thread as an application
// makes it; the enrolled credential, or null when the enrolment failed.
com::ComPtr<modalhub::IMHubCredential> EnrolUnderDialog(modalhub::IMHubDeviceAdapter& adapter,
                                                        const EnrolmentPerson& person);

}  // namespace torven::vein::testing
