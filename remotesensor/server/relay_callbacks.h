// The callbacks the client PC sends while a request waits, delivered on the
// waiting thread to what this process saved: the framework's event handler
// (unit events, 0x1001) and the application's GUI callbacks (streaming
// 0x2001, state 0x2002) with the contexts saved at BioSPI_SetGUICallbacks;
// the contexts in the messages are ignored. Each delivery writes the reply
// payload: the return code (and the state callback's response byte). A
// message that cannot be read, or that has nothing saved to call, is
// answered 0x01000104 (response 0) without calling anything.
#pragma once

#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"
#include "common/secure_buffer/secure_buffer.h"

namespace torven::remotesensor {

struct FrameworkHandlers {
  BioSPI_EventHandler event_handler = nullptr;
  BioSPI_BFP_ENUMERATION_HANDLER bfp_enumeration_handler = nullptr;
  BioSPI_MEMORY_FREE_HANDLER memory_free_handler = nullptr;
};

struct GuiCallbacks {
  BioAPI_GUI_STREAMING_CALLBACK streaming = nullptr;
  void* streaming_context = nullptr;
  BioAPI_GUI_STATE_CALLBACK state = nullptr;
  void* state_context = nullptr;
};

void DeliverUnitEvent(const FrameworkHandlers& handlers, std::span<const std::uint8_t> request, CSecureBuffer& reply);
void DeliverGuiStreaming(const GuiCallbacks& callbacks, std::span<const std::uint8_t> request, CSecureBuffer& reply);
void DeliverGuiState(const GuiCallbacks& callbacks, std::span<const std::uint8_t> request, CSecureBuffer& reply);

}  // namespace torven::remotesensor
