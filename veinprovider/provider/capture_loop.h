// The provider's capture: the frame loop that waits for a steady finger and
// takes the final image pair, the guide dialog (or the application's state
// callback) that keeps the user informed meanwhile, the enrolment prompts
// and the buzzer signal of the capture flows.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/provider/capture_guide.h"
#include "veinprovider/provider/operation_work.h"

namespace torven::veinprovider {

// The last adjusted frame and the reference frame, 244 x 142 each.
inline constexpr std::size_t kImagePairSize = 2 * imaging::kImageBytes;
using ImagePair = std::array<std::uint8_t, kImagePairSize>;
// Where a capture writes its pair: the caller's buffer, written only when
// the capture succeeds.
using ImagePairOut = std::span<std::uint8_t, kImagePairSize>;

// What ended a capture loop.
enum class CaptureStatus : std::int32_t {
  kSuccess = 0,
  kOpenFailed = -1,
  kFrameFailed = -2,
  kCancelled = -3,
  kTimedOut = -4,
  kOtherFailure = -5,
};

// The state callback's messages: before each frame, a finger first seen,
// and the outcome after the loop.
inline constexpr BioAPI_GUI_MESSAGE kMessageWaiting = 0;
inline constexpr BioAPI_GUI_MESSAGE kMessageSucceeded = 1;
inline constexpr BioAPI_GUI_MESSAGE kMessageFailed = 2;
inline constexpr BioAPI_GUI_MESSAGE kMessageCancelled = 3;
inline constexpr BioAPI_GUI_MESSAGE kMessageTimedOut = 4;
inline constexpr BioAPI_GUI_MESSAGE kMessageFingerDetected = 5;

// The frame loop: adjusted frames until a finger is present and steady,
// then one reference frame. Ends early on the session's cancel flag, on
// `dialog_cancel` (the run's own dialog was cancelled), on the time-out, on
// a state callback's cancel or error, or on a sensor failure; `status`
// tells which. Without a state callback it first waits up to 5 s for the
// guide dialog to be ready. The sensor it opened is closed on every path.
BioAPI_RETURN CaptureLoop(const OperationContext &context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                          ImagePairOut image_pair, CaptureStatus &status,
                          const std::atomic<bool> *dialog_cancel = nullptr);

// Tells the session's state callback how the loop ended: its error (with
// bit 0x01000000), 0x01000118 for a cancel response, else `loop_result`.
BioAPI_RETURN TellOutcome(const OperationContext &context, CaptureStatus status, BioAPI_RETURN loop_result);

// One capture of `purpose` (1 to 3) within `timeout` milliseconds into
// `image_pair`, with the session's state callback informed or the
// provider's guide dialog shown on the calling thread. `audit` is not used.
// 0, or an error code; a cancel gives 0x01000118.
BioAPI_RETURN CaptureWithGuide(const OperationContext &context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                               ImagePairOut image_pair, BioAPI_BIR_HANDLE *audit);

// Shows `prompt` (unless the session has a state callback): 0, or
// 0x01000118 when the user cancelled or the prompt ended unanswered.
BioAPI_RETURN ShowEnrollPrompt(const OperationContext &context, EnrollPrompt prompt);

// The sensor's buzzer command (2, value1, value2) when the session's buzzer
// signals are on; the outcome is recorded as the connection state.
void SignalBuzzer(const OperationContext &context, std::uint8_t value1, std::uint8_t value2);

}  // namespace torven::veinprovider
