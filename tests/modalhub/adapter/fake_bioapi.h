// A framework stand-in for the device adapter's tests: the 19 calls record
// what they were given and answer from a script, and every block and BIR
// handle they hand out is counted until the adapter gives it back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "modalhub/VeinModality/adapter/bioapi_binding.h"

namespace torven::vein::testing {

struct ControlCall {
  uint32_t unit;
  uint32_t code;
  std::vector<uint8_t> input;
};

struct FakeBioApi {
  // Calls by name, in order ("Init", "BSPLoad", ...).
  std::vector<std::string> calls;
  std::vector<ControlCall> controls;
  std::vector<int32_t> capture_timeouts;
  BioAPI_UUID loaded_uuid{};
  BioAPI_UNIT_LIST_ELEMENT attached_unit{};

  // Scripted answers: a name missing from `fail` answers 0.
  std::map<std::string, BioAPI_RETURN> fail;
  std::string bsp_description = "Finger-vein BSP";
  std::vector<BioAPI_CATEGORY> unit_categories{8};
  bool insert_event_at_load = true;
  // Output bytes of a control code; none for a code not listed.
  std::map<uint32_t, std::vector<uint8_t>> control_outputs;
  // One capture: given the state callback, its context and the time-out,
  // gives the return code. Default: finger laid (message 5).
  std::function<BioAPI_RETURN(BioAPI_GUI_STATE_CALLBACK, void*, int32_t)> capture;

  // Matching: the threshold asked for, the verification's answer, and the
  // candidates (type, index) identification hands out.
  std::vector<BioAPI_FMR> thresholds;
  BioAPI_BOOL verify_result = BioAPI_TRUE;
  bool hand_out_adapted_bir = true;
  std::vector<std::pair<BioAPI_IDENTIFY_POPULATION_TYPE, uint32_t>> candidates;
  uint32_t identify_members = 0;
  uint32_t identify_max = 0;

  // Framework blocks and BIR handles handed out and not yet given back.
  std::atomic<int> live_blocks{0};
  std::atomic<int> live_birs{0};

  // The state callback last registered.
  BioAPI_GUI_STATE_CALLBACK state_callback = nullptr;
  void* state_context = nullptr;

  std::mutex lock;
  void Called(const char* name);
  size_t Count(const std::string& name);
  std::vector<uint32_t> ControlCodes();
};

// The fake the binder below hands out; reset for each test.
FakeBioApi& Fake();
void ResetFake();
platform::Result<const BioApiFunctions*> BindFake();
platform::Result<const BioApiFunctions*> BindMissing();

// Runs the state callback once with `message`; the response it gave.
BioAPI_GUI_RESPONSE AskState(BioAPI_GUI_STATE_CALLBACK callback, void* context, BioAPI_GUI_MESSAGE message);

}  // namespace torven::vein::testing
