// Resource and control ids of VeinModality's dialogs and texts, and the
// private messages of the capture dialog.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace torven::vein {

// Strings.
inline constexpr std::uint32_t kCaptureCaptionText = 101;   // "%1!d!枚目の撮影中です。"
inline constexpr std::uint32_t kFirstPlacementText = 102;   // press OK and place the finger
inline constexpr std::uint32_t kVeinCaptureCaption = 103;   // caption outside enrolment
inline constexpr std::uint32_t kPromptCaption = 104;        // caption of the prompts
inline constexpr std::uint32_t kReplacementText = 105;      // press OK and place the finger again
inline constexpr std::uint32_t kMultipleCandidatesText = 106; // several candidates matched: place it again
inline constexpr std::uint32_t kNoDeviceText = 61441;        // no usable authentication device

// The capture dialog and its controls.
inline constexpr std::uint32_t kCaptureDialog = 203;
inline constexpr std::uint32_t kCaptureAnimation = 202;
// Its animation clips: capture-image mode, and the others.
inline constexpr std::uint32_t kCaptureImageClip = 205;
inline constexpr std::uint32_t kPlacementClip = 208;

// The timed message box and its controls (its buttons carry the IDOK ...
// IDNO ids).
inline constexpr std::uint32_t kTimeoutDialog = 206;
inline constexpr std::uint32_t kTimeoutMessageText = 203;
inline constexpr std::uint32_t kTimeoutIcon = 204;

// The capture dialog's messages: the caption's next capture number, and the
// worker's end of the dialog (wParam: the dialog's result).
inline constexpr std::uint32_t kWmNextCapture = platform::ui::kWmUser + 1;
inline constexpr std::uint32_t kWmWorkerDone = platform::ui::kWmUser + 2;

}  // namespace torven::vein
