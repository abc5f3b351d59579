/*
 * Fills relay messages from call arguments and provider outputs, and picks the message class for a
 * type code. Values behind pointers are copied into the message's own storage, and null optional
 * inputs stay null. On the receiving side MakeVCData supplies an empty message for a type code,
 * whose ReadRequest or ReadReply can then fill it.
 */
#include "remotesensor/protocol/vc_messages.h"

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/protocol/vc_message.h"

namespace torven::remotesensor {

namespace {

// Optional inputs that point at more storage of their own.
BioAPI_INPUT_BIR* CopyOptional(VCStorage& storage, const BioAPI_INPUT_BIR* source) {
  // Null stays null, which the writer's Optional later sends as flag 0. A present value gets its
  // own element first, and the copy routine is handed the same storage for what the value points
  // at.
  if (source == nullptr) return nullptr;
  auto* copy = storage.Allocate<BioAPI_INPUT_BIR>(1);
  *copy = VCCopyInputBIR(storage, *source);
  return copy;
}

BioAPI_DATA* CopyOptional(VCStorage& storage, const BioAPI_DATA* source) {
  // A block that is present but empty still gets an element, so it travels with flag 1 and stays
  // distinct from an absent one.
  if (source == nullptr) return nullptr;
  auto* copy = storage.Allocate<BioAPI_DATA>(1);
  *copy = VCCopyData(storage, *source);
  return copy;
}

}  // namespace

void CVCData_QueryUnits::SetResult(const BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count,
                                   BioAPI_RETURN result_code) {
  // Clearing the count first keeps the loop from indexing a null array; the reply then lists no
  // schemas.
  if (schemas == nullptr) count = 0;
  unit_schemas = storage().Allocate<BioAPI_UNIT_SCHEMA>(count);
  for (std::uint32_t i = 0; i < count; ++i) VCCopyUnitSchema(storage(), schemas[i], &unit_schemas[i]);
  // Stored after the copies: if an allocation above throws on a fresh message, the count is still
  // 0 and does not cover half-filled elements.
  number_of_elements = count;
  result = result_code;
}

void CVCData_CreateTemplate::SetRequest(BioAPI_HANDLE handle, const BioAPI_INPUT_BIR* captured,
                                        const BioAPI_INPUT_BIR* reference,
                                        const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format,
                                        const BioAPI_DATA* template_payload) {
  bsp_handle = handle;
  // The captured record has no presence flag on the wire, so a null argument becomes an empty
  // record instead of an absent one.
  captured_bir = captured != nullptr ? VCCopyInputBIR(storage(), *captured) : BioAPI_INPUT_BIR{};
  reference_template = CopyOptional(storage(), reference);
  output_format = VCCopyValue(storage(), format);
  payload = CopyOptional(storage(), template_payload);
}

void CVCData_Enroll::SetRequest(BioAPI_HANDLE handle, BioAPI_BIR_PURPOSE bir_purpose,
                                BioAPI_BIR_SUBTYPE bir_subtype, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format,
                                const BioAPI_INPUT_BIR* reference, const BioAPI_DATA* template_payload,
                                std::int32_t timeout_ms) {
  bsp_handle = handle;
  purpose = bir_purpose;
  subtype = bir_subtype;
  output_format = VCCopyValue(storage(), format);
  // Each optional argument is handled on its own, so a request may carry a payload without a
  // reference template, or the reverse.
  reference_template = CopyOptional(storage(), reference);
  payload = CopyOptional(storage(), template_payload);
  timeout = timeout_ms;
}

void VCIdentifyFields::CopyCandidates(VCStorage& storage, const BioAPI_CANDIDATE* source, std::uint32_t count) {
  if (source == nullptr) count = 0;
  candidates = storage.Allocate<BioAPI_CANDIDATE>(count);
  for (std::uint32_t i = 0; i < count; ++i) VCCopyCandidate(storage, source[i], &candidates[i]);
  // The writer loops up to this number, so it is set only once that many candidates are in place.
  // If the second of three copies throws on a fresh message, it still reads 0.
  number_of_results = count;
}

void CVCData_IdentifyMatch::SetResult(const BioAPI_CANDIDATE* source, std::uint32_t count,
                                      BioAPI_RETURN result_code) {
  // Copying comes first, so an exception here leaves the earlier result code in place.
  CopyCandidates(storage(), source, count);
  result = result_code;
}

void CVCData_Identify::SetResult(const BioAPI_CANDIDATE* source, std::uint32_t count, BioAPI_RETURN result_code) {
  // The audit handle is not among the arguments; WriteReply sends whatever `audit_data` holds at
  // that time.
  CopyCandidates(storage(), source, count);
  result = result_code;
}

std::unique_ptr<CVCData> MakeVCData(std::uint32_t type) {
  // The enum has a fixed underlying type, so the cast is defined for any uint32. A code without a
  // case, such as 0x0006, passes through the switch to the null return. A new message type needs a
  // case here as well as its entry in kVCDataTypes.
  switch (static_cast<VCDataType>(type)) {
    case VCDataType::kBSPLoad: return std::make_unique<CVCData_BSPLoad>();
    case VCDataType::kBSPUnload: return std::make_unique<CVCData_BSPUnload>();
    case VCDataType::kBSPAttach: return std::make_unique<CVCData_BSPAttach>();
    case VCDataType::kBSPDetach: return std::make_unique<CVCData_BSPDetach>();
    case VCDataType::kQueryUnits: return std::make_unique<CVCData_QueryUnits>();
    case VCDataType::kControlUnit: return std::make_unique<CVCData_ControlUnit>();
    case VCDataType::kFreeBIRHandle: return std::make_unique<CVCData_FreeBIRHandle>();
    case VCDataType::kGetBIRFromHandle: return std::make_unique<CVCData_GetBIRFromHandle>();
    case VCDataType::kGetHeaderFromHandle: return std::make_unique<CVCData_GetHeaderFromHandle>();
    case VCDataType::kSetGUICallbacks: return std::make_unique<CVCData_SetGUICallbacks>();
    case VCDataType::kCapture: return std::make_unique<CVCData_Capture>();
    case VCDataType::kCreateTemplate: return std::make_unique<CVCData_CreateTemplate>();
    case VCDataType::kProcess: return std::make_unique<CVCData_Process>();
    case VCDataType::kVerifyMatch: return std::make_unique<CVCData_VerifyMatch>();
    case VCDataType::kIdentifyMatch: return std::make_unique<CVCData_IdentifyMatch>();
    case VCDataType::kEnroll: return std::make_unique<CVCData_Enroll>();
    case VCDataType::kVerify: return std::make_unique<CVCData_Verify>();
    case VCDataType::kIdentify: return std::make_unique<CVCData_Identify>();
    case VCDataType::kCancel: return std::make_unique<CVCData_Cancel>();
    case VCDataType::kUnitEventHandler: return std::make_unique<CVCData_UnitEventHandler>();
    case VCDataType::kGuiStreaming: return std::make_unique<CVCData_GuiStreaming>();
    case VCDataType::kGuiState: return std::make_unique<CVCData_GuiState>();
  }
  return nullptr;
}

}  // namespace torven::remotesensor
