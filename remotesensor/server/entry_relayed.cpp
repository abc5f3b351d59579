// The relayed entry points of attachments, units, records held by the
// provider, GUI callbacks and cancel: in a remote session each checks its
// arguments, relays its call and copies the reply's outputs; elsewhere each
// forwards to the local provider unchanged.
#include <cstring>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/server/entry_frame.h"

using namespace torven::remotesensor;

extern "C" {

// UnitList may be null only when NumUnits is 0. With 3 units and a null list the remote call is
// refused with kBadInput; with 0 units and a null list it goes ahead. BSPUuid is required whatever
// the count.
BioAPI_RETURN BioSPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                               const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits, BioAPI_HANDLE BSPHandle) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(BSPAttach, BSPUuid, Version, UnitList, NumUnits, BSPHandle);
  // The checks stand after the forward, so they bind remote calls only. A local provider receives
  // the same null pointers and judges them by its own rules.
  if (BSPUuid == nullptr || (NumUnits != 0 && UnitList == nullptr)) return kBadInput;
  return RemoteCall<CVCData_BSPAttach>(
      VCDataType::kBSPAttach,
      [&](CVCData_BSPAttach& m) {
        std::memcpy(m.bsp_uuid, BSPUuid, sizeof(BioAPI_UUID));
        m.version = Version;
        m.number_of_units = NumUnits;
        // The list is copied into the message's own storage, so the message carries its own array
        // and does not refer to the caller's.
        m.unit_list = VCCopyUnitList(m.storage(), UnitList, NumUnits);
        m.bsp_handle = BSPHandle;
      },
      kNoOutputs);
}

BioAPI_RETURN BioSPI_BSPDetach(BioAPI_HANDLE BSPHandle) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(BSPDetach, BSPHandle);
  return RemoteCall<CVCData_BSPDetach>(
      VCDataType::kBSPDetach, [&](CVCData_BSPDetach& m) { m.bsp_handle = BSPHandle; }, kNoOutputs);
}

// A remote success hands over one block for the array and one for each property block that is not
// empty. An answer of 3 units with properties is therefore 4 blocks, each to be given back through
// BioSPI_Free on its own.
BioAPI_RETURN BioSPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                uint32_t* NumberOfElements) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(QueryUnits, BSPUuid, UnitSchemaArray, NumberOfElements);
  // Inputs are checked before outputs: a call with all three pointers null gets kBadInput, not
  // kBadOutput.
  if (BSPUuid == nullptr) return kBadInput;
  if (UnitSchemaArray == nullptr || NumberOfElements == nullptr) return kBadOutput;
  return RemoteCall<CVCData_QueryUnits>(
      VCDataType::kQueryUnits, [&](CVCData_QueryUnits& m) { std::memcpy(m.bsp_uuid, BSPUuid, sizeof(BioAPI_UUID)); },
      [&](const CVCData_QueryUnits& m) {
        return CopyUnitSchemasOut(m.unit_schemas, m.number_of_elements, UnitSchemaArray, NumberOfElements);
      });
}

// Both data pointers are optional in a remote call, so neither is checked up front; each lambda
// deals with its own null.
BioAPI_RETURN BioSPI_ControlUnit(BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, uint32_t ControlCode,
                                 const BioAPI_DATA* InputData, BioAPI_DATA* OutputData) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(ControlUnit, BSPHandle, UnitId, ControlCode, InputData, OutputData);
  return RemoteCall<CVCData_ControlUnit>(
      VCDataType::kControlUnit,
      [&](CVCData_ControlUnit& m) {
        m.bsp_handle = BSPHandle;
        m.unit_id = UnitId;
        m.control_code = ControlCode;
        // Two levels are copied: the BioAPI_DATA structure is allocated in the message's storage,
        // and VCCopyData then fills it from the caller's data. A null InputData leaves the field
        // as the message was constructed.
        if (InputData != nullptr) {
          m.input_data = m.storage().Allocate<BioAPI_DATA>(1);
          *m.input_data = VCCopyData(m.storage(), *InputData);
        }
      },
      [&](const CVCData_ControlUnit& m) {
        // A caller that passes no OutputData still gets BioAPI_OK here, and the reply's data is
        // dropped. Otherwise the bytes go into a new block that the caller must free.
        return OutputData != nullptr ? CopyDataOut(m.output_data, OutputData) : BioAPI_RETURN{BioAPI_OK};
      },
      BSPHandle);
}

BioAPI_RETURN BioSPI_FreeBIRHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(FreeBIRHandle, BSPHandle, Handle);
  return RemoteCall<CVCData_FreeBIRHandle>(
      VCDataType::kFreeBIRHandle,
      [&](CVCData_FreeBIRHandle& m) {
        m.bsp_handle = BSPHandle;
        m.bir_handle = Handle;
      },
      kNoOutputs);
}

// The caller supplies the BIR structure and receives up to two new blocks inside it, the biometric
// data and the security block. If either cannot be allocated, CopyBIROut leaves the structure as
// it was.
BioAPI_RETURN BioSPI_GetBIRFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle, BioAPI_BIR* BIR) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(GetBIRFromHandle, BSPHandle, Handle, BIR);
  if (BIR == nullptr) return kBadOutput;
  return RemoteCall<CVCData_GetBIRFromHandle>(
      VCDataType::kGetBIRFromHandle,
      [&](CVCData_GetBIRFromHandle& m) {
        m.bsp_handle = BSPHandle;
        m.bir_handle = Handle;
      },
      [&](const CVCData_GetBIRFromHandle& m) { return CopyBIROut(m.bir, BIR); });
}

// The header is a fixed-size structure assigned straight into the caller's memory. Unlike
// BioSPI_GetBIRFromHandle, this copy allocates nothing and leaves nothing to free.
BioAPI_RETURN BioSPI_GetHeaderFromHandle(BioAPI_HANDLE BSPHandle, BioAPI_BIR_HANDLE Handle,
                                         BioAPI_BIR_HEADER* Header) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(GetHeaderFromHandle, BSPHandle, Handle, Header);
  if (Header == nullptr) return kBadOutput;
  return RemoteCall<CVCData_GetHeaderFromHandle>(
      VCDataType::kGetHeaderFromHandle,
      [&](CVCData_GetHeaderFromHandle& m) {
        m.bsp_handle = BSPHandle;
        m.bir_handle = Handle;
      },
      [&](const CVCData_GetHeaderFromHandle& m) {
        *Header = m.header;
        // The type is spelled out so that the lambda's deduced return type is BioAPI_RETURN,
        // whatever the type of the constant.
        return BioAPI_RETURN{BioAPI_OK};
      });
}

// The function pointers and contexts mean something only in this process, so they stay in the link
// and the message says only which callbacks are present. DeliverGuiStreaming and DeliverGuiState
// later call the saved pointers.
BioAPI_RETURN BioSPI_SetGUICallbacks(BioAPI_HANDLE BSPHandle, BioAPI_GUI_STREAMING_CALLBACK GuiStreamingCallback,
                                     void* GuiStreamingCallbackCtx, BioAPI_GUI_STATE_CALLBACK GuiStateCallback,
                                     void* GuiStateCallbackCtx) {
  if (!IsRemote()) {
    return TORVEN_RELAY_FORWARD(SetGUICallbacks, BSPHandle, GuiStreamingCallback, GuiStreamingCallbackCtx,
                                GuiStateCallback, GuiStateCallbackCtx);
  }
  // Only the state callback is required. A null streaming callback is accepted, and
  // DeliverGuiStreaming then answers a streaming message without calling anything.
  if (GuiStateCallback == nullptr) return kBadInput;
  // Saved before the request goes out, since a callback may arrive while that request is still
  // waiting for its reply. The last argument of RemoteCall below is the step that clears them
  // again.
  RelayState()->link.SaveGuiCallbacks(
      {GuiStreamingCallback, GuiStreamingCallbackCtx, GuiStateCallback, GuiStateCallbackCtx});
  return RemoteCall<CVCData_SetGUICallbacks>(
      VCDataType::kSetGUICallbacks,
      [&](CVCData_SetGUICallbacks& m) {
        m.bsp_handle = BSPHandle;
        m.streaming_callback = PresenceOf(reinterpret_cast<const void*>(GuiStreamingCallback));
        m.state_callback = PresenceOf(reinterpret_cast<const void*>(GuiStateCallback));
      },
      kNoOutputs, std::nullopt, [](CRelayState& state) { state.link.ClearGuiCallbacks(); });
}

BioAPI_RETURN BioSPI_Cancel(BioAPI_HANDLE BSPHandle) {
  if (!IsRemote()) return TORVEN_RELAY_FORWARD(Cancel, BSPHandle);
  return RemoteCall<CVCData_Cancel>(
      VCDataType::kCancel, [&](CVCData_Cancel& m) { m.bsp_handle = BSPHandle; }, kNoOutputs);
}

}  // extern "C"
