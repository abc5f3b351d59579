/*
 * Turns one callback request into one reply, synchronously and on the calling thread. The three
 * deliveries share a shape: preset the error code, read the request, call the saved function if
 * both the message and the pointer allow it, and write the reply on every path. They keep no state
 * between calls.
 */
#include "remotesensor/server/relay_callbacks.h"

#include "remotesensor/protocol/vc_messages.h"

namespace torven::remotesensor {
namespace {

constexpr BioAPI_RETURN kUnreadableCallback = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_INPUT_POINTER;

// Only kMalformed stops a delivery; any other read result lets the callback run.
bool Readable(VCReadResult result) { return result != VCReadResult::kMalformed; }

}  // namespace

void DeliverUnitEvent(const FrameworkHandlers& handlers, std::span<const std::uint8_t> request, CSecureBuffer& reply) {
  CVCData_UnitEventHandler message;
  message.result = kUnreadableCallback;
  if (Readable(message.ReadRequest(request)) && handlers.event_handler != nullptr) {
    message.result = handlers.event_handler(&message.bsp_uuid, message.unit_id, message.unit_schema,
                                            message.event_type);
  }
  message.WriteReply(reply);
}

void DeliverGuiStreaming(const GuiCallbacks& callbacks, std::span<const std::uint8_t> request, CSecureBuffer& reply) {
  CVCData_GuiStreaming message;
  message.result = kUnreadableCallback;
  if (Readable(message.ReadRequest(request)) && callbacks.streaming != nullptr) {
    // The bitmap belongs to this local message, so the pointer is good only until the callback
    // returns.
    message.result = callbacks.streaming(callbacks.streaming_context, &message.bitmap);
  }
  message.WriteReply(reply);
}

void DeliverGuiState(const GuiCallbacks& callbacks, std::span<const std::uint8_t> request, CSecureBuffer& reply) {
  CVCData_GuiState message;
  message.result = kUnreadableCallback;
  if (Readable(message.ReadRequest(request)) && callbacks.state != nullptr) {
    // Cleared after the read, so a callback that leaves the response alone answers 0.
    message.response = 0;
    message.result = callbacks.state(callbacks.state_context, message.gui_state, &message.response, message.message,
                                     message.progress, message.sample);
  }
  message.WriteReply(reply);
}

}  // namespace torven::remotesensor
