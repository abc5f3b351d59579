/*
 * Plays a scripted enrolment behind a BioAPI function table and records each call for the test to
 * read back. Enroll and ControlUnit both run the same capture loop, which reports through the
 * callback that SetGUICallbacks stored, so registration has to come first. A loop told to wait is
 * ended by Cancel from another thread, through a flag and the condition variable. All of it shares
 * one script object; ResetScript replaces that object together with its mutex, so no call may
 * still be running then. Setup fields such as captures and wait_for_cancel are read without the
 * lock and must be set before the calls start.
 */
#include "tests/modalhub/dialogs/scripted_enrolment.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace torven::vein::testing {
namespace {

// ResetScript destroys the old object, so a reference obtained from Script() before a reset must
// not be used after it.
std::unique_ptr<ScriptedEnrolment> script = std::make_unique<ScriptedEnrolment>();

constexpr BioAPI_GUI_MESSAGE kCaptureFinished = 1;
constexpr BioAPI_GUI_RESPONSE kCancelResponse = 2;
// Waits here are bounded: a dialog that never comes fails the test rather than hang it.
constexpr auto kPatience = std::chrono::seconds(30);

// Takes the lock itself and gives it back on return. The mutex is not recursive, so callers record
// their name before they lock.
void Called(const char* name) {
  std::lock_guard guard(script->lock);
  script->calls.emplace_back(name);
}

// The three captures of one enrolment call.
BioAPI_RETURN Captures() {
  {
    // Set even when captures is 0, and before the first before_capture runs, so WaitForCapture can
    // return while that hook is still to come.
    std::lock_guard guard(script->lock);
    script->capturing = true;
  }
  script->changed.notify_all();
  for (int capture = 0; capture < script->captures; ++capture) {
    // Called without the lock held, so the hook may use the script's own locking methods or call
    // Cancel.
    if (script->before_capture) script->before_capture(capture);
    if (script->wait_for_cancel) {
      std::unique_lock guard(script->lock);
      // The flag is tested before sleeping, so a Cancel that came first ends the wait at once. The
      // time limit ends it too, with the same code.
      script->changed.wait_for(guard, kPatience, [] { return script->cancelled; });
      return kProviderUserCancelled;
    }
    BioAPI_GUI_RESPONSE response = 0;
    BioAPI_GUI_STATE_CALLBACK callback;
    void* context;
    {
      // The callback is copied out and run unlocked: it may lead back into Cancel or another
      // recorded call, which would deadlock on a held mutex.
      std::lock_guard guard(script->lock);
      callback = script->state_callback;
      context = script->state_context;
    }
    (void)callback(context, 0, &response, kCaptureFinished, 0, nullptr);
    {
      std::lock_guard guard(script->lock);
      script->responses.push_back(response);
    }
    // The answer is recorded before it is judged, so a cancel at the second capture leaves two
    // entries in responses.
    if (response == kCancelResponse) return kProviderUserCancelled;
  }
  return BioAPI_OK;
}

BioAPI_RETURN SetGUICallbacks(BioAPI_HANDLE, BioAPI_GUI_STREAMING_CALLBACK streaming, void*,
                              BioAPI_GUI_STATE_CALLBACK state, void* context) {
  Called("SetGUICallbacks");
  std::lock_guard guard(script->lock);
  // A scripted refusal leaves any earlier callbacks in place, though the call itself has been
  // recorded.
  if (script->set_callbacks_result != BioAPI_OK) return script->set_callbacks_result;
  script->streaming_callback = streaming;
  script->state_callback = state;
  script->state_context = context;
  return BioAPI_OK;
}

BioAPI_RETURN Enroll(BioAPI_HANDLE, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                     const BioAPI_INPUT_BIR*, BioAPI_BIR_HANDLE* made, const BioAPI_DATA*, int32_t,
                     BioAPI_BIR_HANDLE*, BioAPI_UUID*) {
  Called("Enroll");
  const BioAPI_RETURN code = Captures();
  // After a cancelled enrolment the caller's handle is left unwritten.
  if (code == BioAPI_OK) *made = script->enrolled;
  return code;
}

BioAPI_RETURN ControlUnit(BioAPI_HANDLE, BioAPI_UNIT_ID, uint32_t code, const BioAPI_DATA* input, BioAPI_DATA* output) {
  Called("ControlUnit");
  if (code != 0x101) return 0x01000106;
  {
    std::lock_guard guard(script->lock);
    const auto* bytes = static_cast<const uint8_t*>(input->Data);
    // Copied, so the test can still read the bytes after the caller has released its input.
    script->pair_input.assign(bytes, bytes + input->Length);
  }
  const BioAPI_RETURN result = Captures();
  if (result != BioAPI_OK) return result;
  std::lock_guard guard(script->lock);
  output->Length = static_cast<uint32_t>(script->pair_output.size());
  // The extra byte gives an empty pair_output a real block as well, with Length 0. The block comes
  // from the C heap because Free returns it with std::free.
  output->Data = std::calloc(1, script->pair_output.size() + 1);
  std::memcpy(output->Data, script->pair_output.data(), script->pair_output.size());
  // Free lowers this again, so 0 at the end means each block handed out came back.
  ++script->live_blocks;
  return BioAPI_OK;
}

BioAPI_RETURN Cancel(BioAPI_HANDLE) {
  Called("Cancel");
  {
    std::unique_lock guard(script->lock);
    // Announced before the hold, so WaitForCancel can return while this call is still inside. The
    // capture wakes only once cancelled is set further down.
    script->cancel_entered = true;
    script->changed.notify_all();
    if (script->hold_cancel) {
      script->changed.wait_for(guard, kPatience, [] { return script->cancel_released; });
    }
    script->cancelled = true;
  }
  script->changed.notify_all();
  return BioAPI_OK;
}

BioAPI_RETURN Free(void* block) {
  Called("Free");
  std::lock_guard guard(script->lock);
  if (block != nullptr) --script->live_blocks;
  std::free(block);
  return BioAPI_OK;
}

BioAPI_RETURN FreeBIRHandle(BioAPI_HANDLE, BioAPI_BIR_HANDLE) {
  Called("FreeBIRHandle");
  return BioAPI_OK;
}

// Calls the dialog never makes: noted, and refused.
template <class F>
struct Unexpected;
// Takes the parameter list from the real function's pointer type, so Call fits that function's
// slot in the table exactly.
template <class... A>
struct Unexpected<BioAPI_RETURN (*)(A...)> {
  static BioAPI_RETURN Call(A...) {
    Called("unexpected");
    return BioAPIERR_FUNCTION_NOT_SUPPORTED;
  }
};

// Filled by position: the order must follow the members of BioApiFunctions. Two entries with the
// same signature could be swapped without a compile error.
const BioApiFunctions kFunctions{Unexpected<decltype(&BioAPI_Init)>::Call,
                                 Unexpected<decltype(&BioAPI_Terminate)>::Call,
                                 Unexpected<decltype(&BioAPI_EnumBSPs)>::Call,
                                 Unexpected<decltype(&BioAPI_BSPLoad)>::Call,
                                 Unexpected<decltype(&BioAPI_BSPUnload)>::Call,
                                 Unexpected<decltype(&BioAPI_BSPAttach)>::Call,
                                 Unexpected<decltype(&BioAPI_BSPDetach)>::Call,
                                 Unexpected<decltype(&BioAPI_QueryUnits)>::Call,
                                 ControlUnit,
                                 SetGUICallbacks,
                                 Unexpected<decltype(&BioAPI_Capture)>::Call,
                                 Unexpected<decltype(&BioAPI_Process)>::Call,
                                 Enroll,
                                 Unexpected<decltype(&BioAPI_GetBIRFromHandle)>::Call,
                                 FreeBIRHandle,
                                 Unexpected<decltype(&BioAPI_VerifyMatch)>::Call,
                                 Unexpected<decltype(&BioAPI_IdentifyMatch)>::Call,
                                 Cancel,
                                 Free};

}  // namespace

void ScriptedEnrolment::ReleaseCancel() {
  {
    std::lock_guard guard(lock);
    cancel_released = true;
  }
  changed.notify_all();
}

bool ScriptedEnrolment::WaitForCapture() {
  std::unique_lock guard(lock);
  // False means the time limit passed. The flag stays set, so a capture that began before this
  // call is reported at once.
  return changed.wait_for(guard, kPatience, [this] { return capturing; });
}

bool ScriptedEnrolment::WaitForCancel() {
  std::unique_lock guard(lock);
  return changed.wait_for(guard, kPatience, [this] { return cancel_entered; });
}

size_t ScriptedEnrolment::Count(const std::string& name) {
  std::lock_guard guard(lock);
  size_t n = 0;
  for (const auto& call : calls) n += call == name;
  return n;
}

std::vector<std::string> ScriptedEnrolment::Calls() {
  std::lock_guard guard(lock);
  return calls;
}

ScriptedEnrolment& Script() { return *script; }
void ResetScript() { script = std::make_unique<ScriptedEnrolment>(); }
const BioApiFunctions& ScriptedFunctions() { return kFunctions; }

}  // namespace torven::vein::testing
