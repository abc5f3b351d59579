// A framework stand-in for the capture dialog's tests: the calls the dialog
// and its worker make (SetGUICallbacks, Enroll, the paired enrolment
// control, Cancel, and the frees) record what they were given and play an
// enrolment from a script: each capture reports itself through the state
// callback registered, and a capture the callback cancels ends the call
// with the user-cancelled code, as the finger-vein BSP does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "modalhub/VeinModality/adapter/bioapi_binding.h"

namespace torven::vein::testing {

inline constexpr BioAPI_RETURN kProviderUserCancelled = 0x01000118;

struct ScriptedEnrolment {
  // Script.
  BioAPI_RETURN set_callbacks_result = BioAPI_OK;
  int captures = 3;
  // Each capture waits for BioAPI_Cancel and ends the call cancelled.
  bool wait_for_cancel = false;
  // BioAPI_Cancel waits for ReleaseCancel before it reaches the capture.
  bool hold_cancel = false;
  // Runs on the calling thread before each capture (0-based).
  std::function<void(int)> before_capture;
  std::vector<uint8_t> pair_output;  // what the paired control hands out
  BioAPI_BIR_HANDLE enrolled = 0x51;

  // What happened.
  std::vector<std::string> calls;
  std::vector<uint8_t> pair_input;
  std::vector<BioAPI_GUI_RESPONSE> responses;
  BioAPI_GUI_STATE_CALLBACK state_callback = nullptr;
  void* state_context = nullptr;
  BioAPI_GUI_STREAMING_CALLBACK streaming_callback = nullptr;
  int live_blocks = 0;
  bool cancelled = false;
  bool capturing = false;
  bool cancel_entered = false;
  bool cancel_released = false;

  std::mutex lock;
  std::condition_variable changed;

  void ReleaseCancel();
  // Wait (real time, bounded) until a capture began / BioAPI_Cancel was called.
  bool WaitForCapture();
  bool WaitForCancel();
  size_t Count(const std::string& name);
  std::vector<std::string> Calls();
};

// The script the table below plays; fresh for each test.
ScriptedEnrolment& Script();
void ResetScript();
const BioApiFunctions& ScriptedFunctions();

}  // namespace torven::vein::testing
