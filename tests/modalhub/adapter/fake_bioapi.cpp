/*
 * Plays the biometric framework from a script held in one global FakeBioApi. BindFake hands the
 * adapter a table of plain functions, and these note the call, look for a scripted failure and
 * then fill in their outputs. Memory goes out through Block and BIR handles through NewBir, each
 * raising a live count that Free and FreeBIRHandle lower, so a test can see whether everything
 * came back. A test calls ResetFake, sets the script through Fake(), drives the adapter and then
 * reads the records.
 */
#include "tests/modalhub/adapter/fake_bioapi.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace torven::vein::testing {
namespace {

// ResetFake replaces this object, so a reference from Fake() must not be kept across a reset, nor
// may a framework call be running then.
std::unique_ptr<FakeBioApi> fake = std::make_unique<FakeBioApi>();

constexpr BioAPI_RETURN kUserCancelled = 0x118;

// A request for 0 bytes still gets one, so each block has an address of its own to free and count.
// calloc zeroes the memory, and callers rely on that for the fields they leave unset.
void* Block(size_t size) {
  ++fake->live_blocks;
  return std::calloc(1, size == 0 ? 1 : size);
}

// The call is noted even when it is scripted to fail. `fail` is read without the lock, so a script
// must be complete before another thread uses the adapter.
BioAPI_RETURN Answer(const char* name) {
  fake->Called(name);
  auto found = fake->fail.find(name);
  return found == fake->fail.end() ? 0 : found->second;
}

BioAPI_RETURN Init(BioAPI_VERSION) { return Answer("Init"); }
BioAPI_RETURN Terminate() { return Answer("Terminate"); }

BioAPI_RETURN EnumBSPs(BioAPI_BSP_SCHEMA** schemas, uint32_t* count) {
  if (BioAPI_RETURN r = Answer("EnumBSPs")) return r;
  // One array plus two inner blocks for each of two schemas makes 5 live blocks, which the caller
  // must free one by one.
  auto* array = static_cast<BioAPI_BSP_SCHEMA*>(Block(2 * sizeof(BioAPI_BSP_SCHEMA)));
  for (int i = 0; i < 2; ++i) {
    array[i].Path = static_cast<uint8_t*>(Block(8));
    array[i].BSPSupportedFormats = static_cast<BioAPI_BIR_BIOMETRIC_DATA_FORMAT*>(Block(8));
  }
  // Only the second schema carries the UUID last given to BSPLoad; the first stays zeroed. An
  // adapter that simply takes the first entry therefore finds no description.
  std::memcpy(array[1].BSPUuid, fake->loaded_uuid, sizeof(BioAPI_UUID));
  // Copying one byte less than the field holds leaves the zeroed last byte as terminator, however
  // long the scripted text is.
  std::strncpy(array[1].BSPDescription, fake->bsp_description.c_str(), sizeof(array[1].BSPDescription) - 1);
  *schemas = array;
  *count = 2;
  return 0;
}

BioAPI_RETURN BSPLoad(const BioAPI_UUID* uuid, BioAPI_EventHandler handler, void* context) {
  // Copied ahead of the scripted answer, so a refused load still shows which UUID was asked for.
  std::memcpy(fake->loaded_uuid, *uuid, sizeof(BioAPI_UUID));
  if (BioAPI_RETURN r = Answer("BSPLoad")) return r;
  // The event arrives inside BSPLoad, before it returns, so the handler and its context must be
  // ready by the time of the load.
  if (fake->insert_event_at_load) handler(uuid, 0, context, nullptr, 1);
  return 0;
}

BioAPI_RETURN BSPUnload(const BioAPI_UUID*, BioAPI_EventHandler, void*) { return Answer("BSPUnload"); }

BioAPI_RETURN BSPAttach(const BioAPI_UUID*, BioAPI_VERSION, const BioAPI_UNIT_LIST_ELEMENT* unit, uint32_t,
                        BioAPI_HANDLE* handle) {
  // Only the first element of the unit list is kept, and it is dereferenced unchecked, so the
  // caller must pass at least one.
  fake->attached_unit = *unit;
  if (BioAPI_RETURN r = Answer("BSPAttach")) return r;
  *handle = 7;
  return 0;
}

BioAPI_RETURN BSPDetach(BioAPI_HANDLE) { return Answer("BSPDetach"); }

BioAPI_RETURN QueryUnits(const BioAPI_UUID*, BioAPI_UNIT_SCHEMA** units, uint32_t* count) {
  if (BioAPI_RETURN r = Answer("QueryUnits")) return r;
  // The units follow unit_categories, with ids counted from 10: the default {8} gives one unit of
  // category 8 with id 10. Each unit has a property block of its own, so n units make n + 1
  // blocks.
  const size_t n = fake->unit_categories.size();
  auto* array = static_cast<BioAPI_UNIT_SCHEMA*>(Block(n * sizeof(BioAPI_UNIT_SCHEMA)));
  for (size_t i = 0; i < n; ++i) {
    array[i].UnitCategory = fake->unit_categories[i];
    array[i].UnitId = static_cast<BioAPI_UNIT_ID>(10 + i);
    array[i].UnitProperty = {4, Block(4)};
  }
  *units = array;
  *count = static_cast<uint32_t>(n);
  return 0;
}

BioAPI_RETURN ControlUnit(BioAPI_HANDLE, BioAPI_UNIT_ID unit, uint32_t code, const BioAPI_DATA* input,
                          BioAPI_DATA* output) {
  {
    std::lock_guard guard(fake->lock);
    const auto* bytes = static_cast<const uint8_t*>(input->Data);
    // The input bytes are copied because the caller's buffer need not outlive the call.
    fake->controls.push_back({unit, code, std::vector<uint8_t>(bytes, bytes + input->Length)});
  }
  if (BioAPI_RETURN r = Answer("ControlUnit")) return r;
  auto found = fake->control_outputs.find(code);
  // A code without scripted output leaves `output` as the caller set it, while a listed one hands
  // out a block to free, even for an empty list.
  if (found != fake->control_outputs.end()) {
    output->Length = static_cast<uint32_t>(found->second.size());
    output->Data = Block(found->second.size());
    std::memcpy(output->Data, found->second.data(), found->second.size());
  }
  return 0;
}

BioAPI_RETURN SetGUICallbacks(BioAPI_HANDLE, BioAPI_GUI_STREAMING_CALLBACK, void*, BioAPI_GUI_STATE_CALLBACK state,
                              void* context) {
  if (BioAPI_RETURN r = Answer("SetGUICallbacks")) return r;
  // Only the state callback and its context are kept; the streaming pair is ignored. A scripted
  // failure leaves the earlier registration in force.
  fake->state_callback = state;
  fake->state_context = context;
  return 0;
}

// Every BIR has the same handle value, so the live count alone tells how many are out.
BioAPI_BIR_HANDLE NewBir() {
  ++fake->live_birs;
  return 2;
}

// This call does not consult `fail`; a failing capture is scripted through `capture`. Without one,
// the state callback is asked once with message 5, and the answer 2 ends the capture with
// kUserCancelled. `captured` is written only on success.
BioAPI_RETURN Capture(BioAPI_HANDLE, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                      BioAPI_BIR_HANDLE* captured, int32_t timeout, BioAPI_BIR_HANDLE*) {
  fake->Called("Capture");
  {
    std::lock_guard guard(fake->lock);
    fake->capture_timeouts.push_back(timeout);
  }
  const BioAPI_RETURN result = fake->capture
                                   ? fake->capture(fake->state_callback, fake->state_context, timeout)
                                   : (AskState(fake->state_callback, fake->state_context, 5) == 2 ? kUserCancelled : 0);
  if (result == 0) *captured = NewBir();
  return result;
}

BioAPI_RETURN Process(BioAPI_HANDLE, const BioAPI_INPUT_BIR* captured, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                      BioAPI_BIR_HANDLE* processed) {
  // Only a BIR given by handle is accepted; another form is refused before the call is even noted.
  if (captured->Form != BioAPI_BIR_HANDLE_INPUT) return 0x10F;
  if (BioAPI_RETURN r = Answer("Process")) return r;
  *processed = NewBir();
  return 0;
}

BioAPI_RETURN VerifyMatch(BioAPI_HANDLE, BioAPI_FMR threshold, const BioAPI_INPUT_BIR*, const BioAPI_INPUT_BIR*,
                          BioAPI_BIR_HANDLE* adapted, BioAPI_BOOL* result, BioAPI_FMR*, BioAPI_DATA* payload) {
  fake->thresholds.push_back(threshold);
  if (BioAPI_RETURN r = Answer("VerifyMatch")) return r;
  // When given out, the adapted BIR is one more handle for the adapter to free, whether or not it
  // has a use for it. A mismatch is still a successful call: the return is 0 and `result` carries
  // the answer.
  if (fake->hand_out_adapted_bir) *adapted = NewBir();
  *payload = {4, Block(4)};
  *result = fake->verify_result;
  return 0;
}

BioAPI_RETURN IdentifyMatch(BioAPI_HANDLE, BioAPI_FMR threshold, const BioAPI_INPUT_BIR*,
                            const BioAPI_IDENTIFY_POPULATION* population, uint32_t, BioAPI_BOOL, uint32_t max,
                            uint32_t* results, BioAPI_CANDIDATE** candidates, int32_t) {
  fake->thresholds.push_back(threshold);
  // The population is read as an array of BIRs without checking its type, so the adapter must pass
  // it in that form.
  fake->identify_members = population->BIRs.BIRArray->NumberOfMembers;
  fake->identify_max = max;
  if (BioAPI_RETURN r = Answer("IdentifyMatch")) return r;
  // Each candidate points to an index block of its own: two candidates make 3 blocks, and none
  // gives a null list with no block at all.
  const size_t n = fake->candidates.size();
  *results = static_cast<uint32_t>(n);
  *candidates = n == 0 ? nullptr : static_cast<BioAPI_CANDIDATE*>(Block(n * sizeof(BioAPI_CANDIDATE)));
  for (size_t i = 0; i < n; ++i) {
    (*candidates)[i].Type = fake->candidates[i].first;
    auto* index = static_cast<uint32_t*>(Block(sizeof(uint32_t)));
    *index = fake->candidates[i].second;
    (*candidates)[i].BIR.BIRInArray = index;
  }
  return 0;
}

BioAPI_RETURN FreeBIRHandle(BioAPI_HANDLE, BioAPI_BIR_HANDLE) {
  fake->Called("FreeBIRHandle");
  // The handle is not checked, so a double free drives the count below zero, which the fixture's
  // check for exactly 0 also catches.
  --fake->live_birs;
  return 0;
}

BioAPI_RETURN Free(void* block) {
  // Freeing null is allowed and must not lower the count.
  if (block != nullptr) --fake->live_blocks;
  std::free(block);
  return 0;
}

// Enrolment is not reached by these tests.
template <class F>
struct Unused;
// Takes the parameter list from the framework's own declaration, so the stub has the exact type
// its table entry needs. It answers 0x0A and records nothing.
template <class... A>
struct Unused<BioAPI_RETURN (*)(A...)> {
  static BioAPI_RETURN Call(A...) { return 0x0A; }
};

// The table is filled by position, so the order must follow the fields of BioApiFunctions. BSPLoad
// and BSPUnload have the same signature, and swapping them would still compile.
const BioApiFunctions kFunctions{Init,
                                 Terminate,
                                 EnumBSPs,
                                 BSPLoad,
                                 BSPUnload,
                                 BSPAttach,
                                 BSPDetach,
                                 QueryUnits,
                                 ControlUnit,
                                 SetGUICallbacks,
                                 Capture,
                                 Process,
                                 Unused<decltype(&BioAPI_Enroll)>::Call,
                                 Unused<decltype(&BioAPI_GetBIRFromHandle)>::Call,
                                 FreeBIRHandle,
                                 VerifyMatch,
                                 IdentifyMatch,
                                 Unused<decltype(&BioAPI_Cancel)>::Call,
                                 Free};

}  // namespace

void FakeBioApi::Called(const char* name) {
  std::lock_guard guard(lock);
  calls.emplace_back(name);
}

// Matches the whole name, so "BSPLoad" does not count "BSPUnload".
size_t FakeBioApi::Count(const std::string& name) {
  std::lock_guard guard(lock);
  size_t n = 0;
  for (const auto& call : calls) n += call == name;
  return n;
}

// Gives a copy made under the lock, which a test can compare while calls go on.
std::vector<uint32_t> FakeBioApi::ControlCodes() {
  std::lock_guard guard(lock);
  std::vector<uint32_t> codes;
  for (const auto& control : controls) codes.push_back(control.code);
  return codes;
}

FakeBioApi& Fake() { return *fake; }
void ResetFake() { fake = std::make_unique<FakeBioApi>(); }
platform::Result<const BioApiFunctions*> BindFake() { return &kFunctions; }
// Stands for a framework library that cannot be found, so no table is handed out.
platform::Result<const BioApiFunctions*> BindMissing() {
  return platform::Result<const BioApiFunctions*>::Error(platform::kErrorModNotFound);
}

BioAPI_GUI_RESPONSE AskState(BioAPI_GUI_STATE_CALLBACK callback, void* context, BioAPI_GUI_MESSAGE message) {
  // Starts at 0 so that a missing callback, or one that leaves the response alone, reads as no
  // request.
  BioAPI_GUI_RESPONSE response = 0;
  if (callback != nullptr) callback(context, 0, &response, message, 0, nullptr);
  return response;
}

}  // namespace torven::vein::testing
