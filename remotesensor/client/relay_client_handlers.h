// The frame every request handler runs in, and the provider memory a
// handler returns after its reply. Internal to RemoteSensorClient.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "remotesensor/client/relay_client.h"
#include "remotesensor/protocol/vc_messages.h"

namespace torven::remotesensor::client {

// What ServeRequest returns for a type that no handler takes.
inline constexpr com::HRESULT kUnknownRequest = com::E_INVALIDARG;

// Blocks the provider handed out, each zeroed and given back through its
// BioSPI_Free when the handler's reply is written.
class ProviderMemory {
 public:
  explicit ProviderMemory(const CBSPModule& module) : module_(module) {}
  ~ProviderMemory();
  ProviderMemory(const ProviderMemory&) = delete;
  ProviderMemory& operator=(const ProviderMemory&) = delete;

  void Return(void* block, std::size_t zeroed);
  void ReturnData(const BioAPI_DATA& data) { Return(data.Data, data.Length); }
  // Each candidate's value (a UUID for the database type, else an index),
  // then the array.
  void ReturnCandidates(BioAPI_CANDIDATE* candidates, std::uint32_t count);

 private:
  const CBSPModule& module_;
  std::vector<std::pair<void*, std::size_t>> blocks_;
};

// The request types whose running calls a disconnect cancels.
template <class Message>
inline constexpr bool kCaptureType =
    std::is_same_v<Message, CVCData_ControlUnit> || std::is_same_v<Message, CVCData_Capture> ||
    std::is_same_v<Message, CVCData_Enroll> || std::is_same_v<Message, CVCData_Verify> ||
    std::is_same_v<Message, CVCData_Identify>;

// An input BIR whose form names a record that a short request did not hold.
inline bool LacksRecord(const BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return false;
  switch (input->Form) {
    case BioAPI_DATABASE_ID_INPUT: return input->InputBIR.BIRinDb == nullptr;
    case BioAPI_BIR_HANDLE_INPUT: return input->InputBIR.BIRinBSP == nullptr;
    case BioAPI_FULLBIR_INPUT: return input->InputBIR.BIR == nullptr;
    default: return false;
  }
}

// True when every input BIR of `message` holds the record its form names:
// a provider never meets a null record behind a form.
template <class Message>
bool InputBirsWhole(Message& message) {
  // Fields of these names that are outputs (BIR handles) hold no record.
  const auto lacks = [](auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, BioAPI_INPUT_BIR*>) {
      return LacksRecord(field);
    } else if constexpr (std::is_same_v<Field, BioAPI_INPUT_BIR>) {
      return LacksRecord(&field);
    } else {
      return false;
    }
  };
  if constexpr (requires { message.captured_bir; }) {
    if (lacks(message.captured_bir)) return false;
  }
  if constexpr (requires { message.processed_bir; }) {
    if (lacks(message.processed_bir)) return false;
  }
  if constexpr (requires { message.reference_template; }) {
    if (lacks(message.reference_template)) return false;
  }
  return true;
}

class RequestHandler {
 public:
  RequestHandler(CRelayClient& client, const VCMessageHeader& header, std::span<const std::uint8_t> payload,
                 CSecureBuffer& reply);

  const VCIdentity& identity() const { return identity_; }

  // Reads the request into a `Message`, calls the provider's `entry_name`
  // through `call(entry, message, memory)` and writes the reply.
  template <class Message, class Entry, class Call>
  com::HRESULT Serve(const char* entry_name, Call&& call) {
    Lock lock(*this);
    Message message;
    const VCReadResult read = message.ReadRequest(payload_);
    if (Malformed(read, InputBirsWhole(message))) return com::E_INVALIDARG;
    if constexpr (std::is_same_v<Message, CVCData_BSPLoad>) LoadModule(message.bsp_uuid);
    const std::shared_ptr<CBSPModule> module = FindModule();
    if (module == nullptr) return com::E_FAIL;
    if constexpr (requires { message.bsp_handle; } && !std::is_same_v<Message, CVCData_BSPAttach>) {
      if (OwnedByOther(message.bsp_handle)) return Refuse(message);
    }
    platform::SetLastWin32Error(0);
    const auto entry = reinterpret_cast<Entry>(module->module->Resolve(entry_name));
    if (entry == nullptr) return MissingEntry(message);
    {
      ProviderMemory memory(*module);
      std::optional<RunningCall> running;
      if constexpr (kCaptureType<Message>) running.emplace(client_, message.bsp_handle, identity_.Key());
      call(entry, message, memory);
      running.reset();
      message.WriteReply(reply_);
    }
    if constexpr (std::is_same_v<Message, CVCData_BSPUnload>) UnloadModule();
    return com::S_OK;
  }

  void Attached(BioAPI_HANDLE handle);
  void Detached(BioAPI_HANDLE handle);
  GuiCallbackContext* NewGuiContext(BioAPI_HANDLE handle);

 private:
  // The provider-call lock as the request type takes it.
  class Lock {
   public:
    explicit Lock(RequestHandler& handler);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    sync::RWLock* lock_;
    bool exclusive_ = false;
  };

  // A capture-type call in the running set while it lives.
  class RunningCall {
   public:
    RunningCall(CRelayClient& client, BioAPI_HANDLE handle, std::uint64_t key);
    ~RunningCall();
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

   private:
    CRelayClient& client_;
    std::pair<BioAPI_HANDLE, std::uint64_t> entry_;
  };

  // True, and logged, for a request that cannot reach the provider.
  bool Malformed(VCReadResult read, bool inputs_whole) const;
  com::HRESULT MissingEntry(CVCData& message);
  com::HRESULT Refuse(CVCData& message);
  void LoadModule(const BioAPI_UUID& uuid);
  void UnloadModule();
  std::shared_ptr<CBSPModule> FindModule() const;
  bool OwnedByOther(BioAPI_HANDLE handle) const;

  CRelayClient& client_;
  VCIdentity identity_;
  std::uint32_t type_;
  std::span<const std::uint8_t> payload_;
  CSecureBuffer& reply_;
};

// Runs the handler of `type`; kUnknownRequest for a type no handler takes.
com::HRESULT ServeRequest(RequestHandler& handler, VCDataType type);

// The handlers given to the provider (relay_client_callbacks.cpp).
BioAPI_RETURN VCForwardUnitEvent(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                 const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type);
BioAPI_RETURN VCForwardGuiStreaming(void* context, const BioAPI_GUI_BITMAP* bitmap);
BioAPI_RETURN VCForwardGuiState(void* context, BioAPI_GUI_STATE state, BioAPI_GUI_RESPONSE* response,
                                BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS progress,
                                const BioAPI_GUI_BITMAP* sample);
BioAPI_RETURN VCReturnZero(BioAPI_BFP_SCHEMA** schemas, std::uint32_t* count);
BioAPI_RETURN VCReturnZero(void* block);

}  // namespace torven::remotesensor::client
