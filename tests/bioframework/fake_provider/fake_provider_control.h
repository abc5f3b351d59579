// The control panel of the fake service provider (FakeBSP*.dll).
//
// The framework loads the fake by path; a test loads the same file with
// platform::Module::Load, which gives it the same instance, and reaches this
// panel through the export FakeBsp_Control. Through it the test sets what
// each entry point answers and hands back, makes one call block on a latch,
// raises unit events as the provider would, and reads what happened: call
// counts, the last call's arguments, the order of life-cycle calls, and what
// reached BioSPI_Free (whether each block was zero by then).
//
// Everything here is inline, so the fake and the test share one definition;
// the state lives in the fake's one instance.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "bioapi/attachment_calls.h"

namespace torven::testing {

enum class FakeEntry : int {
  kBSPLoad,
  kBSPUnload,
  kBSPAttach,
  kBSPDetach,
  kQueryUnits,
  kQueryBFPs,
  kFree,
#define TORVEN_FAKE_ENTRY(name, slot, parameters, arguments) k##name,
  TORVEN_BIOAPI_ATTACHMENT_CALLS(TORVEN_FAKE_ENTRY)
#undef TORVEN_FAKE_ENTRY
      kCount,
};

// One candidate the fake returns: its type and the value its pointer refers
// to (an index, or a UUID for type 1).
struct FakeCandidate {
  std::uint8_t type;
  std::uint32_t index = 0;
  BioAPI_UUID uuid{};
  BioAPI_FMR fmr = 0;
};

// A block handed to the fake's BioSPI_Free.
struct FreedBlock {
  std::size_t size;
  bool was_zero;
};

// One GUI state message the fake plays through the application's state
// callback during a capture or an enrolment, and the response it got.
struct FakeGuiMessage {
  BioAPI_GUI_STATE state;
  BioAPI_GUI_MESSAGE message;
  BioAPI_GUI_PROGRESS progress = 0;
};

// A unit control the fake was asked for.
struct FakeControlCall {
  BioAPI_UNIT_ID unit;
  std::uint32_t code;
  std::vector<std::uint8_t> input;
};

// What a control code answers: its result and output bytes, or, for an
// enrolment (the paired enrolment control), the messages played and two new
// BIR handles in its 28-byte result record.
struct FakeControlAnswer {
  BioAPI_RETURN result = BioAPI_OK;
  std::vector<std::uint8_t> output;
  bool enrolls = false;
};

class FakeBspControl {
 public:
  using Bytes = std::vector<std::uint8_t>;

  void Reset() {
    std::lock_guard guard(mutex_);
    for (auto& block : blocks_) std::free(block.first);
    state_ = State{};
    blocks_.clear();
  }

  // ---- Answers ------------------------------------------------------------
  void SetResult(FakeEntry entry, BioAPI_RETURN result) {
    std::lock_guard guard(mutex_);
    state_.results[Index(entry)] = result;
  }
  BioAPI_RETURN Result(FakeEntry entry) {
    std::lock_guard guard(mutex_);
    return state_.results[Index(entry)];
  }

  void SetBirData(Bytes biometric, Bytes security) {
    std::lock_guard guard(mutex_);
    state_.bir_data = std::move(biometric);
    state_.bir_security = std::move(security);
  }
  void SetPayload(Bytes payload) {
    std::lock_guard guard(mutex_);
    state_.payload = std::move(payload);
  }
  void SetControlOutput(Bytes output) {
    std::lock_guard guard(mutex_);
    state_.control_output = std::move(output);
  }
  void SetCandidates(std::vector<FakeCandidate> candidates) {
    std::lock_guard guard(mutex_);
    state_.candidates = std::move(candidates);
  }
  // Units answered by BioSPI_QueryUnits: a schema and its property bytes each.
  void SetUnits(std::vector<std::pair<BioAPI_UNIT_SCHEMA, Bytes>> units) {
    std::lock_guard guard(mutex_);
    state_.units = std::move(units);
  }
  void SetBfps(std::vector<BioAPI_BFP_LIST_ELEMENT> bfps) {
    std::lock_guard guard(mutex_);
    state_.bfps = std::move(bfps);
  }
  // What one control code answers, in place of the result of kControlUnit
  // and the output of SetControlOutput.
  void SetControlAnswer(std::uint32_t code, FakeControlAnswer answer) {
    std::lock_guard guard(mutex_);
    state_.control_answers[code] = std::move(answer);
  }
  // The messages every capture and enrolment plays through the state
  // callback registered last; a cancel response (2) ends the call with the
  // user-cancelled code.
  void SetGuiMessages(std::vector<FakeGuiMessage> messages) {
    std::lock_guard guard(mutex_);
    state_.gui_messages = std::move(messages);
  }
  void SetVerifyResult(BioAPI_BOOL matched, bool adapted_bir) {
    std::lock_guard guard(mutex_);
    state_.verify_result = matched;
    state_.verify_adapts = adapted_bir;
  }
  // Units the fake reports inserted from inside BioSPI_BSPLoad.
  void SetUnitsInsertedAtLoad(std::vector<BioAPI_UNIT_ID> units) {
    std::lock_guard guard(mutex_);
    state_.inserted_at_load = std::move(units);
  }

  // ---- The latch ----------------------------------------------------------
  // The next call of `entry` blocks until Release (once). When `insert_unit`
  // is given, that call raises an insert of the unit on its own thread after
  // it was released, as a provider does during a capture.
  void BlockNext(FakeEntry entry, std::optional<BioAPI_UNIT_ID> insert_unit = std::nullopt) {
    std::lock_guard guard(mutex_);
    state_.block_entry = Index(entry);
    state_.blocked = false;
    state_.released = false;
    state_.insert_on_release = insert_unit;
  }
  // Waits (real time, bounded) until the blocking call has arrived.
  bool WaitUntilBlocked(std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, limit, [&] { return state_.blocked; });
  }
  void Release() {
    {
      std::lock_guard guard(mutex_);
      state_.released = true;
    }
    changed_.notify_all();
  }

  // ---- Events ---------------------------------------------------------------
  // Calls the framework's event handler as the provider's thread would.
  BioAPI_RETURN RaiseEvent(BioAPI_UNIT_ID unit, BioAPI_EVENT type, const BioAPI_UNIT_SCHEMA* schema = nullptr) {
    BioSPI_EventHandler handler;
    BioAPI_UUID uuid;
    {
      std::lock_guard guard(mutex_);
      handler = state_.event_handler;
      std::memcpy(uuid, state_.loaded_uuid, sizeof uuid);
    }
    return handler == nullptr ? BioAPIERR_INTERNAL_ERROR : handler(&uuid, unit, schema, type);
  }
  BioSPI_MEMORY_FREE_HANDLER FrameworkFree() {
    std::lock_guard guard(mutex_);
    return state_.memory_free;
  }
  BioSPI_BFP_ENUMERATION_HANDLER FrameworkBfpEnumeration() {
    std::lock_guard guard(mutex_);
    return state_.bfp_enumeration;
  }

  // ---- What happened ------------------------------------------------------
  int Calls(FakeEntry entry) {
    std::lock_guard guard(mutex_);
    return state_.calls[Index(entry)];
  }
  // The arguments of the last attachment call after the handle, each
  // widened to 64 bits (pointers as their address).
  std::vector<std::uint64_t> LastArguments(FakeEntry entry) {
    std::lock_guard guard(mutex_);
    return state_.last_arguments[Index(entry)];
  }
  BioAPI_HANDLE LastHandle(FakeEntry entry) {
    std::lock_guard guard(mutex_);
    return state_.last_handle[Index(entry)];
  }
  // Life-cycle calls in the order they entered and left the fake, as
  // "+BSPLoad", "-BSPLoad", ...
  std::vector<std::string> Lifecycle() {
    std::lock_guard guard(mutex_);
    return state_.lifecycle;
  }
  std::vector<FreedBlock> Freed() {
    std::lock_guard guard(mutex_);
    return state_.freed;
  }
  // Blocks the fake handed out that nobody gave back.
  std::size_t Outstanding() {
    std::lock_guard guard(mutex_);
    return blocks_.size();
  }
  // BIR handles the fake handed out that nobody freed.
  std::size_t LiveBirs() {
    std::lock_guard guard(mutex_);
    return state_.live_birs.size();
  }
  std::vector<FakeControlCall> ControlCalls() {
    std::lock_guard guard(mutex_);
    return state_.control_calls;
  }
  // The responses the state callback gave, in order.
  std::vector<BioAPI_GUI_RESPONSE> GuiResponses() {
    std::lock_guard guard(mutex_);
    return state_.gui_responses;
  }

  // ---- Used by the fake itself ----------------------------------------------
  template <class... Arguments>
  BioAPI_RETURN Enter(FakeEntry entry, BioAPI_HANDLE handle, Arguments... arguments) {
    std::optional<BioAPI_UNIT_ID> insert_unit;
    {
      std::unique_lock guard(mutex_);
      const int index = Index(entry);
      ++state_.calls[index];
      state_.last_handle[index] = handle;
      state_.last_arguments[index] = {Widen(arguments)...};
      if (state_.block_entry == index) {
        state_.block_entry = -1;
        state_.blocked = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return state_.released; });
        insert_unit = state_.insert_on_release;
      }
    }
    if (insert_unit) (void)RaiseEvent(*insert_unit, BioAPI_NOTIFY_INSERT);
    return Result(entry);
  }
  void Note(const std::string& event) {
    std::lock_guard guard(mutex_);
    state_.lifecycle.push_back(event);
  }
  void Loaded(const BioAPI_UUID* uuid, BioSPI_EventHandler handler, BioSPI_BFP_ENUMERATION_HANDLER bfps,
              BioSPI_MEMORY_FREE_HANDLER memory_free) {
    std::lock_guard guard(mutex_);
    std::memcpy(state_.loaded_uuid, uuid, sizeof(BioAPI_UUID));
    state_.event_handler = handler;
    state_.bfp_enumeration = bfps;
    state_.memory_free = memory_free;
  }
  // A control call noted, and its scripted answer if it has one.
  std::optional<FakeControlAnswer> ControlCall(BioAPI_UNIT_ID unit, std::uint32_t code, const BioAPI_DATA* input) {
    std::lock_guard guard(mutex_);
    const auto* bytes = input != nullptr ? static_cast<const std::uint8_t*>(input->Data) : nullptr;
    state_.control_calls.push_back(
        {unit, code, bytes != nullptr ? Bytes(bytes, bytes + input->Length) : Bytes{}});
    const auto found = state_.control_answers.find(code);
    if (found == state_.control_answers.end()) return std::nullopt;
    return found->second;
  }
  void SetGuiCallback(BioAPI_GUI_STATE_CALLBACK callback, void* context) {
    std::lock_guard guard(mutex_);
    state_.gui_callback = callback;
    state_.gui_context = context;
  }
  // Plays the scripted messages (outside the lock: the callback may call
  // back); BioAPI_OK, or the user-cancelled code after a cancel response.
  BioAPI_RETURN PlayGuiMessages() {
    BioAPI_GUI_STATE_CALLBACK callback;
    void* context;
    std::vector<FakeGuiMessage> messages;
    {
      std::lock_guard guard(mutex_);
      callback = state_.gui_callback;
      context = state_.gui_context;
      messages = state_.gui_messages;
    }
    if (callback == nullptr) return BioAPI_OK;
    for (const FakeGuiMessage& played : messages) {
      BioAPI_GUI_RESPONSE response = 0;
      (void)callback(context, played.state, &response, played.message, played.progress, nullptr);
      {
        std::lock_guard guard(mutex_);
        state_.gui_responses.push_back(response);
      }
      if (response == kGuiCancel) return kUserCancelled;
    }
    return BioAPI_OK;
  }
  BioAPI_BIR_HANDLE NewBir() {
    std::lock_guard guard(mutex_);
    const BioAPI_BIR_HANDLE handle = ++state_.last_bir;
    state_.live_birs.push_back(handle);
    return handle;
  }
  bool FreeBir(BioAPI_BIR_HANDLE handle) {
    std::lock_guard guard(mutex_);
    const auto found = std::find(state_.live_birs.begin(), state_.live_birs.end(), handle);
    if (found == state_.live_birs.end()) return false;
    state_.live_birs.erase(found);
    return true;
  }
  std::pair<BioAPI_BOOL, bool> VerifyScript() {
    std::lock_guard guard(mutex_);
    return {state_.verify_result, state_.verify_adapts};
  }
  std::vector<BioAPI_UNIT_ID> UnitsInsertedAtLoad() {
    std::lock_guard guard(mutex_);
    return state_.inserted_at_load;
  }
  // A block of provider memory holding `bytes`, remembered until freed.
  void* Hand(const void* bytes, std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(block, bytes, size);
    std::lock_guard guard(mutex_);
    blocks_[block] = size;
    return block;
  }
  void Take(void* block) {
    std::lock_guard guard(mutex_);
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    const bool zero = std::all_of(bytes, bytes + found->second, [](std::uint8_t b) { return b == 0; });
    state_.freed.push_back({found->second, zero});
    blocks_.erase(found);
    std::free(block);
  }
  Bytes BirData() {
    std::lock_guard guard(mutex_);
    return state_.bir_data;
  }
  Bytes BirSecurity() {
    std::lock_guard guard(mutex_);
    return state_.bir_security;
  }
  Bytes Payload() {
    std::lock_guard guard(mutex_);
    return state_.payload;
  }
  Bytes ControlOutput() {
    std::lock_guard guard(mutex_);
    return state_.control_output;
  }
  std::vector<FakeCandidate> Candidates() {
    std::lock_guard guard(mutex_);
    return state_.candidates;
  }
  std::vector<std::pair<BioAPI_UNIT_SCHEMA, Bytes>> Units() {
    std::lock_guard guard(mutex_);
    return state_.units;
  }
  std::vector<BioAPI_BFP_LIST_ELEMENT> Bfps() {
    std::lock_guard guard(mutex_);
    return state_.bfps;
  }

 private:
  static constexpr int kEntries = static_cast<int>(FakeEntry::kCount);
  static constexpr BioAPI_GUI_RESPONSE kGuiCancel = 2;
  static constexpr BioAPI_RETURN kUserCancelled = 0x01000118;

  struct State {
    BioAPI_RETURN results[kEntries] = {};
    int calls[kEntries] = {};
    BioAPI_HANDLE last_handle[kEntries] = {};
    std::vector<std::uint64_t> last_arguments[kEntries];
    std::vector<std::string> lifecycle;
    std::vector<FreedBlock> freed;
    Bytes bir_data, bir_security, payload, control_output;
    std::vector<FakeCandidate> candidates;
    std::vector<std::pair<BioAPI_UNIT_SCHEMA, Bytes>> units;
    std::vector<BioAPI_BFP_LIST_ELEMENT> bfps;
    std::vector<BioAPI_UNIT_ID> inserted_at_load;
    int block_entry = -1;
    bool blocked = false;
    bool released = false;
    std::optional<BioAPI_UNIT_ID> insert_on_release;
    BioAPI_UUID loaded_uuid{};
    BioSPI_EventHandler event_handler = nullptr;
    BioSPI_BFP_ENUMERATION_HANDLER bfp_enumeration = nullptr;
    BioSPI_MEMORY_FREE_HANDLER memory_free = nullptr;
    std::map<std::uint32_t, FakeControlAnswer> control_answers;
    std::vector<FakeControlCall> control_calls;
    std::vector<FakeGuiMessage> gui_messages;
    std::vector<BioAPI_GUI_RESPONSE> gui_responses;
    BioAPI_GUI_STATE_CALLBACK gui_callback = nullptr;
    void* gui_context = nullptr;
    BioAPI_BIR_HANDLE last_bir = 0;
    std::vector<BioAPI_BIR_HANDLE> live_birs;
    BioAPI_BOOL verify_result = BioAPI_TRUE;
    bool verify_adapts = false;
  };

  static int Index(FakeEntry entry) { return static_cast<int>(entry); }
  template <class T>
  static std::uint64_t Widen(T value) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<std::uintptr_t>(value);
    } else {
      return static_cast<std::uint64_t>(value);
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_;
  std::map<void*, std::size_t> blocks_;
};

}  // namespace torven::testing

extern "C" typedef torven::testing::FakeBspControl* (*FakeBsp_Control_t)();
