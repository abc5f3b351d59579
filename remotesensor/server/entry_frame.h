// What every entry point of RemoteSensorServer shares: its codes, the way a
// call forwards to the local provider, the input checks, and the way a
// remote call is sent, waited for and answered.
#pragma once

#include <cstdint>
#include <new>
#include <optional>

#include "bioapi/biospi.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/server/relay_outputs.h"
#include "remotesensor/server/relay_state.h"

namespace torven::remotesensor {

inline constexpr BioAPI_RETURN kMissingEntry = BioAPI_BSP_ERROR_BASE | BioAPIERR_INTERNAL_ERROR;  // 0x01000101
inline constexpr BioAPI_RETURN kBadInput = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_INPUT_POINTER;
inline constexpr BioAPI_RETURN kBadOutput = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_OUTPUT_POINTER;
inline constexpr BioAPI_RETURN kNotSupported = BioAPI_BSP_ERROR_BASE | BioAPIERR_FUNCTION_NOT_SUPPORTED;
inline constexpr BioAPI_RETURN kLoadFailed = BioAPI_BSP_ERROR_BASE | BioAPIERR_BSP_LOAD_FAIL;
inline constexpr BioAPI_RETURN kNotLoaded = BioAPI_BSP_ERROR_BASE | BioAPIERR_BSP_NOT_LOADED;
inline constexpr BioAPI_RETURN kCallFailed = BioAPIERR_RELAY_CALL_FAILED;    // 0x01000701
inline constexpr BioAPI_RETURN kLinkNotStarted = 0x01000702;
inline constexpr BioAPI_RETURN kCallAborted = BioAPIERR_RELAY_CALL_ABORTED;  // 0x01000704

inline bool IsRemote() {
  const CRelayState* state = RelayState();
  return state != nullptr && state->mode.load() == RelayMode::kRemote;
}

// Calls the local provider's entry point `name` (looked up at each call)
// with the arguments unchanged: 0x01000203 with no provider loaded,
// 0x01000101 when it lacks the entry point.
template <class Entry, class... Arguments>
BioAPI_RETURN Forward(const char* name, Arguments... arguments) {
  const CRelayState* state = RelayState();
  const std::shared_ptr<CBSPModule> local = state != nullptr ? state->LocalModule() : nullptr;
  if (local == nullptr) return kNotLoaded;
  const auto entry = reinterpret_cast<Entry>(local->module->Resolve(name));
  if (entry == nullptr) return kMissingEntry;
  return entry(arguments...);
}

#define TORVEN_RELAY_FORWARD(name, ...) Forward<decltype(&BioSPI_##name)>("BioSPI_" #name, __VA_ARGS__)

// Present, and with its record pointer set for forms 1 to 3 (other forms
// pass as they are).
inline bool ValidInputBIR(const BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return false;
  const bool has_record = input->Form < BioAPI_DATABASE_ID_INPUT || input->Form > BioAPI_FULLBIR_INPUT;
  return has_record || input->InputBIR.BIR != nullptr;
}

// Present; type 1 with its database handle, types 2 and 3 with the array
// and its members (other types pass).
inline bool ValidPopulation(const BioAPI_IDENTIFY_POPULATION* population) {
  if (population == nullptr) return false;
  if (population->Type == BioAPI_DB_TYPE) return population->BIRs.BIRDataBase != nullptr;
  if (population->Type == BioAPI_ARRAY_TYPE || population->Type == BioAPI_PRESET_ARRAY_TYPE) {
    return population->BIRs.BIRArray != nullptr && population->BIRs.BIRArray->Members != nullptr;
  }
  return true;
}

// Posts a Cancel for `handle`, so the client PC stops a capture this call gave up on.
void PostCancel(BioAPI_HANDLE handle);

// Sends a request of `Message`, filled by `fill`, and waits for its reply:
// 0x01000704 on time-out (a capture-type call then posts a Cancel for
// `capture_handle`), 0x01000701 when it cannot be sent or the reply is
// malformed (the outputs untouched either way, and `on_no_reply` run), else
// the reply's outputs copied by `copy_out` (which returns 0 or its own
// failure) and its result.
template <class Message, class Fill, class CopyOut>
BioAPI_RETURN RemoteCall(VCDataType type, Fill&& fill, CopyOut&& copy_out,
                         std::optional<BioAPI_HANDLE> capture_handle = std::nullopt,
                         void (*on_no_reply)(CRelayState&) = nullptr) {
  CRelayState* state = RelayState();
  if (state == nullptr) return kMissingEntry;
  try {
    Message message;
    fill(message);
    const com::HRESULT sent = state->link.SendRequest(type, message);
    if (com::FAILED(sent) && on_no_reply != nullptr) on_no_reply(*state);
    if (sent == com::E_ABORT) {
      if (capture_handle) PostCancel(*capture_handle);
      return kCallAborted;
    }
    if (com::FAILED(sent)) return kCallFailed;
    if (const BioAPI_RETURN copied = copy_out(message); copied != BioAPI_OK) return copied;
    return message.result;
  } catch (const std::bad_alloc&) {
    return kRelayMemoryError;
  }
}

// A remote call with no outputs.
inline constexpr auto kNoOutputs = [](const auto&) { return BioAPI_RETURN{BioAPI_OK}; };

}  // namespace torven::remotesensor
