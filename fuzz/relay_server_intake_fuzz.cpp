// Any bytes as a message from the client PC through the relay server's
// intake, and as the payload of a reply or callback of any type: the intake
// keeps only what a request of this process could take, a reply read into
// its message is copied into caller memory as the entry point would, and a
// callback is delivered to handlers that check what they are given. Every
// block the copies hand out must come back through the relay's allocator.
// The queue's byte bound is lowered, so that one or both of two copies of a
// message fit, or neither: the queue never holds more, and counts down what
// is taken.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_machine_root.h"
#include "platform/session.h"
#include "remotesensor/protocol/vc_messages.h"
#include "remotesensor/server/relay_callbacks.h"
#include "remotesensor/server/relay_memory.h"
#include "remotesensor/server/relay_outputs.h"
#include "remotesensor/server/vc_link.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr std::size_t kQueuedLimit = 4096;

BioAPI_RETURN OnEvent(const BioAPI_UUID* uuid, BioAPI_UNIT_ID, const BioAPI_UNIT_SCHEMA* schema, BioAPI_EVENT) {
  Check(uuid != nullptr);
  if (schema != nullptr) Check(schema->UnitProperty.Length == 0 || schema->UnitProperty.Data != nullptr);
  return 0;
}
BioAPI_RETURN OnBitmap(void*, const BioAPI_GUI_BITMAP* bitmap) {
  Check(bitmap != nullptr && (bitmap->Bitmap.Length == 0 || bitmap->Bitmap.Data != nullptr));
  return 0;
}
BioAPI_RETURN OnState(void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE, BioAPI_GUI_PROGRESS,
                      const BioAPI_GUI_BITMAP* sample) {
  Check(response != nullptr && *response == 0);
  if (sample != nullptr) Check(sample->Bitmap.Length == 0 || sample->Bitmap.Data != nullptr);
  return 0;
}

void FreeBlock(const void* block) {
  if (block != nullptr) Check(RelayFree(const_cast<void*>(block)));
}

// The reply's outputs as the entry point of `type` copies them, then freed.
void CopyOutputs(VCDataType type, CVCData& message) {
  switch (type) {
    case VCDataType::kQueryUnits: {
      auto& m = static_cast<CVCData_QueryUnits&>(message);
      BioAPI_UNIT_SCHEMA* schemas = nullptr;
      std::uint32_t count = 0;
      if (CopyUnitSchemasOut(m.unit_schemas, m.number_of_elements, &schemas, &count) == BioAPI_OK) {
        FreeUnitSchemasOut(schemas, count);
      }
      break;
    }
    case VCDataType::kControlUnit: {
      BioAPI_DATA data{};
      if (CopyDataOut(static_cast<CVCData_ControlUnit&>(message).output_data, &data) == BioAPI_OK) FreeBlock(data.Data);
      break;
    }
    case VCDataType::kGetBIRFromHandle: {
      BioAPI_BIR bir{};
      if (CopyBIROut(static_cast<CVCData_GetBIRFromHandle&>(message).bir, &bir) == BioAPI_OK) {
        FreeBlock(bir.BiometricData.Data);
        FreeBlock(bir.SecurityBlock.Data);
      }
      break;
    }
    case VCDataType::kVerifyMatch:
    case VCDataType::kVerify: {
      const VCMatchOutputs& m = type == VCDataType::kVerify
                                    ? static_cast<const VCMatchOutputs&>(static_cast<CVCData_Verify&>(message))
                                    : static_cast<const VCMatchOutputs&>(static_cast<CVCData_VerifyMatch&>(message));
      BioAPI_DATA payload{};
      if (CopyDataOut(m.payload, &payload) == BioAPI_OK) FreeBlock(payload.Data);
      break;
    }
    case VCDataType::kIdentifyMatch:
    case VCDataType::kIdentify: {
      const VCIdentifyFields& m =
          type == VCDataType::kIdentify
              ? static_cast<const VCIdentifyFields&>(static_cast<CVCData_Identify&>(message))
              : static_cast<const VCIdentifyFields&>(static_cast<CVCData_IdentifyMatch&>(message));
      BioAPI_CANDIDATE* candidates = nullptr;
      std::uint32_t count = 0;
      if (CopyCandidatesOut(m.candidates, m.number_of_results, &candidates, &count) == BioAPI_OK) {
        FreeCandidatesOut(candidates, count);
      }
      break;
    }
    default:
      break;
  }
}

void Deliver(VCDataType type, std::span<const std::uint8_t> payload) {
  CSecureBuffer reply;
  const FrameworkHandlers handlers{OnEvent, nullptr, nullptr};
  const GuiCallbacks callbacks{OnBitmap, nullptr, OnState, nullptr};
  if (type == VCDataType::kUnitEventHandler) DeliverUnitEvent(handlers, payload, reply);
  if (type == VCDataType::kGuiStreaming) DeliverGuiStreaming(callbacks, payload, reply);
  if (type == VCDataType::kGuiState) DeliverGuiState(callbacks, payload, reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::PrepareFuzzMachineRoot();
  static CVCLink* const link = [] {  // never started: its intake alone
    auto* made = new CVCLink;
    made->SetQueuedByteLimitForTesting(kQueuedLimit);
    return made;
  }();
  if (size == 0) return 0;
  const VCDataType type = kVCDataTypes[data[0] % kVCDataTypes.size()];
  const std::span<const std::uint8_t> payload(data + 1, size - 1);

  // The bytes as they came, then as a message of this process.
  link->Intake(payload);
  CSecureBuffer message;
  const CSecureBuffer body = [&] {
    CSecureBuffer bytes;
    bytes.Append(payload.data(), payload.size());
    return bytes;
  }();
  VCBuildMessage(7, type, 0, platform::CurrentProcessId(), 9, body, message);
  for (int copy = 0; copy < 2; ++copy) link->Intake({message.data(), message.size()});
  Check(link->queued_bytes() <= kQueuedLimit);
  const int kept = message.size() > kQueuedLimit ? 0 : 2 * message.size() > kQueuedLimit ? 1 : 2;

  const auto code = static_cast<std::uint32_t>(type);
  const bool callback = code >= static_cast<std::uint32_t>(VCDataType::kUnitEventHandler);
  CSecureBuffer taken;
  for (int copy = 0; copy < kept; ++copy) {
    std::uint32_t sequence = 0;
    std::uint32_t thread_id = 0;
    const bool found = callback ? link->TakeCallback(code, 0, platform::CurrentProcessId(), taken, sequence,
                                                     thread_id) &&
                                      sequence == 7 && thread_id == 9
                                : link->FindReply(code, 7, 0, platform::CurrentProcessId(), 9, taken);
    Check(found && taken.size() == body.size() && std::equal(taken.data(), taken.data() + taken.size(), body.data()));
  }
  if (kept != 0 && callback) Deliver(type, {taken.data(), taken.size()});
  if (kept != 0 && !callback) {
    auto reply = MakeVCData(code);
    if (reply->ReadReply({taken.data(), taken.size()}) != VCReadResult::kMalformed) CopyOutputs(type, *reply);
  }
  const std::size_t queued = link->queued_messages();
  Check(queued == 0 ? link->queued_bytes() == 0 : link->queued_bytes() >= queued * kVCMessageHeaderSize);
  Check(RelayOutstandingBlocks() == 0);
  return 0;
}
