// The handler table: which provider entry point each request type calls,
// with which inputs, and which of its outputs go back to the provider.
#include "remotesensor/client/relay_client_handlers.h"

namespace torven::remotesensor::client {
namespace {

// Runs a search's entry point and keeps its candidates.
template <class Message, class Call>
void Search(Message& message, ProviderMemory& memory, Call&& call) {
  // Both start empty, so a provider that fails without touching its outputs leaves nothing to
  // return or copy.
  std::uint32_t count = 0;
  BioAPI_CANDIDATE* candidates = nullptr;
  const BioAPI_RETURN result = call(&count, &candidates);
  memory.ReturnCandidates(candidates, count);  // also when the copy below runs out of memory
  // Both are needed: a count without an array, or an array with a count of zero, sends back the
  // result alone.
  if (count != 0 && candidates != nullptr) {
    message.SetResult(candidates, count, result);
  } else {
    message.result = result;
  }
}

}  // namespace

// Builds the message type, entry type and entry name from one word: BSPLoad gives CVCData_BSPLoad,
// BioSPI_BSPLoad_t and "BioSPI_BSPLoad". Handler bodies use the names call, m and memory. A comma
// outside parentheses in a body would split the macro argument, so variables are declared one per
// statement.
#define TORVEN_SERVE(name, handler) \
  h.Serve<CVCData_##name, BioSPI_##name##_t>("BioSPI_" #name, [&](auto call, CVCData_##name& m, ProviderMemory& memory) handler)

com::HRESULT ServeRequest(RequestHandler& h, VCDataType type) {
  switch (type) {
    case VCDataType::kBSPLoad:
      // Serve has already loaded the module for this type. The server's handler values serve only
      // as flags: nonzero passes a local forwarder, zero passes null. The casts choose between the
      // two VCReturnZero overloads.
      return TORVEN_SERVE(BSPLoad, {
        (void)memory;
        m.result = call(&m.bsp_uuid, m.event_handler != 0 ? VCForwardUnitEvent : nullptr,
                        m.bfp_enumeration_handler != 0 ? static_cast<BioSPI_BFP_ENUMERATION_HANDLER>(VCReturnZero)
                                                       : nullptr,
                        m.memory_free_handler != 0 ? static_cast<BioSPI_MEMORY_FREE_HANDLER>(VCReturnZero) : nullptr);
      });
    case VCDataType::kBSPUnload:
      // Holds the provider lock alone. The module record and attachments are dropped after the
      // reply is written.
      return TORVEN_SERVE(BSPUnload, {
        (void)memory;
        m.result = call(&m.bsp_uuid);
      });
    case VCDataType::kBSPAttach:
      // Serve skips its ownership check here, since the handle gets its owner only once the attach
      // succeeds. Zero units pass a null list.
      return TORVEN_SERVE(BSPAttach, {
        (void)memory;
        m.result = call(&m.bsp_uuid, m.version, m.number_of_units != 0 ? m.unit_list : nullptr, m.number_of_units,
                        m.bsp_handle);
        if (m.result == BioAPI_OK) h.Attached(m.bsp_handle);
      });
    case VCDataType::kBSPDetach:
      // A failed detach keeps the owner and GUI contexts, because the provider may still use the
      // handle.
      return TORVEN_SERVE(BSPDetach, {
        (void)memory;
        m.result = call(m.bsp_handle);
        if (m.result == BioAPI_OK) h.Detached(m.bsp_handle);
      });
    case VCDataType::kQueryUnits:
      return TORVEN_SERVE(QueryUnits, {
        BioAPI_UNIT_SCHEMA* schemas = nullptr;
        std::uint32_t count = 0;
        const BioAPI_RETURN result = call(&m.bsp_uuid, &schemas, &count);
        if (count != 0 && schemas != nullptr) {
          // Two schemas record up to two property blocks and then the array. Recording comes
          // before SetResult, so the memory goes back even if that throws, yet it stays readable
          // until the reply is written.
          for (std::uint32_t i = 0; i < count; ++i) memory.ReturnData(schemas[i].UnitProperty);
          memory.Return(schemas, count * sizeof(BioAPI_UNIT_SCHEMA));
          m.SetResult(schemas, count, result);
        } else {
          m.result = result;
        }
      });
    case VCDataType::kControlUnit:
      // Counts as a capture type, so a disconnect can cancel it. The output block belongs to the
      // provider and is recorded for return.
      return TORVEN_SERVE(ControlUnit, {
        m.result = call(m.bsp_handle, m.unit_id, m.control_code, m.input_data, &m.output_data);
        memory.ReturnData(m.output_data);
      });
    case VCDataType::kFreeBIRHandle:
      return TORVEN_SERVE(FreeBIRHandle, {
        (void)memory;
        m.result = call(m.bsp_handle, m.bir_handle);
      });
    case VCDataType::kGetBIRFromHandle:
      // The BIR structure lies in the message, but its data and security blocks are provider
      // memory, so just those two go back.
      return TORVEN_SERVE(GetBIRFromHandle, {
        m.result = call(m.bsp_handle, m.bir_handle, &m.bir);
        memory.ReturnData(m.bir.BiometricData);
        memory.ReturnData(m.bir.SecurityBlock);
      });
    case VCDataType::kGetHeaderFromHandle:
      return TORVEN_SERVE(GetHeaderFromHandle, {
        (void)memory;
        m.result = call(m.bsp_handle, m.bir_handle, &m.header);
      });
    case VCDataType::kSetGUICallbacks:
      // The context is made before the call because the provider receives its address, the same
      // one for both callbacks. A zero callback field passes a null function.
      return TORVEN_SERVE(SetGUICallbacks, {
        (void)memory;
        GuiCallbackContext* context = h.NewGuiContext(m.bsp_handle);
        m.result = call(m.bsp_handle, m.streaming_callback != 0 ? VCForwardGuiStreaming : nullptr, context,
                        m.state_callback != 0 ? VCForwardGuiState : nullptr, context);
      });
    case VCDataType::kCapture:
      // captured_bir is an output handle here, while in CreateTemplate and Process the same name
      // is an input BIR that Serve checks for its record.
      return TORVEN_SERVE(Capture, {
        (void)memory;
        m.result = call(m.bsp_handle, m.purpose, m.subtype, m.output_format, &m.captured_bir, m.timeout,
                        &m.audit_data);
      });
    case VCDataType::kCreateTemplate:
      // reference_template may be null, which the input check accepts. The payload is input here,
      // so it is not returned to the provider.
      return TORVEN_SERVE(CreateTemplate, {
        (void)memory;
        m.result = call(m.bsp_handle, &m.captured_bir, m.reference_template, m.output_format, &m.new_template,
                        m.payload, &m.template_uuid);
      });
    case VCDataType::kProcess:
      return TORVEN_SERVE(Process, {
        (void)memory;
        m.result = call(m.bsp_handle, &m.captured_bir, m.output_format, &m.processed_bir);
      });
    case VCDataType::kVerifyMatch:
      // processed_bir is now an input, and the payload is provider output that must be given back,
      // unlike in CreateTemplate.
      return TORVEN_SERVE(VerifyMatch, {
        m.result = call(m.bsp_handle, m.max_fmr_requested, &m.processed_bir, &m.reference_template, &m.adapted_bir,
                        &m.match_result, &m.fmr_achieved, &m.payload);
        memory.ReturnData(m.payload);
      });
    case VCDataType::kIdentifyMatch:
      // Not a capture type, so it never enters the running set that a disconnect cancels.
      return TORVEN_SERVE(IdentifyMatch, {
        Search(m, memory, [&](std::uint32_t* count, BioAPI_CANDIDATE** candidates) {
          return call(m.bsp_handle, m.max_fmr_requested, &m.processed_bir, &m.population,
                      m.total_number_of_templates, m.binning, m.max_number_of_results, count, candidates, m.timeout);
        });
      });
    case VCDataType::kEnroll:
      // Like Capture, it is in the running set while the provider works. Template and audit data
      // come back as values in the message, so no block is recorded.
      return TORVEN_SERVE(Enroll, {
        (void)memory;
        m.result = call(m.bsp_handle, m.purpose, m.subtype, m.output_format, m.reference_template, &m.new_template,
                        m.payload, m.timeout, &m.audit_data, &m.template_uuid);
      });
    case VCDataType::kVerify:
      return TORVEN_SERVE(Verify, {
        m.result = call(m.bsp_handle, m.max_fmr_requested, &m.reference_template, m.subtype, &m.adapted_bir,
                        &m.match_result, &m.fmr_achieved, &m.payload, m.timeout, &m.audit_data);
        memory.ReturnData(m.payload);
      });
    case VCDataType::kIdentify:
      // Search supplies the count and array pointers, and the lambda adds the other arguments in
      // the order of this entry point, which differs from IdentifyMatch.
      return TORVEN_SERVE(Identify, {
        Search(m, memory, [&](std::uint32_t* count, BioAPI_CANDIDATE** candidates) {
          return call(m.bsp_handle, m.max_fmr_requested, m.subtype, &m.population, m.total_number_of_templates,
                      m.binning, m.max_number_of_results, count, candidates, m.timeout, &m.audit_data);
        });
      });
    case VCDataType::kCancel:
      // Takes no provider lock, so it can reach a capture in progress, but the handle must still
      // pass the ownership check.
      return TORVEN_SERVE(Cancel, {
        (void)memory;
        m.result = call(m.bsp_handle);
      });
    default:
      return kUnknownRequest;
  }
}

#undef TORVEN_SERVE

}  // namespace torven::remotesensor::client
