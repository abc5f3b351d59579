// The ids of the provider's dialog resources: the guide dialogs shown while
// a finger is captured, the enrolment prompts, their controls and bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace torven::veinprovider::guide_ui {

// Guide dialogs: seven 240 x 200 frames (capture-image mode) or six
// 400 x 280 frames, for enrolment (purpose 3) or verification and
// identification (purposes 1 and 2).
inline constexpr std::uint32_t kGuideEnrolSevenFrames = 101;
inline constexpr std::uint32_t kGuideVerifySevenFrames = 102;
inline constexpr std::uint32_t kGuideEnrolSixFrames = 124;
inline constexpr std::uint32_t kGuideVerifySixFrames = 126;
// Enrolment prompts: the first placement and a re-placement.
inline constexpr std::uint32_t kPromptFirstPlacement = 123;
inline constexpr std::uint32_t kPromptReplacement = 122;

// Controls.
inline constexpr std::uint32_t kInformationIcon = 1006;
inline constexpr std::uint32_t kPromptText = 1007;

// The picture controls in the order the animation shows them.
inline constexpr std::array<std::uint32_t, 7> kSevenFramePictures{1001, 1002, 1003, 1004, 1005, 1008, 1009};
inline constexpr std::array<std::uint32_t, 6> kSixFramePictures{1001, 1002, 1003, 1004, 1005, 1008};

// The bitmaps each guide dialog shows, frame by frame.
inline constexpr std::array<std::uint32_t, 7> kEnrolSevenFrameBitmaps{108, 109, 110, 111, 112, 113, 114};
inline constexpr std::array<std::uint32_t, 7> kVerifySevenFrameBitmaps{115, 116, 117, 118, 119, 120, 121};
inline constexpr std::array<std::uint32_t, 6> kEnrolSixFrameBitmaps{127, 128, 129, 130, 131, 132};
inline constexpr std::array<std::uint32_t, 6> kVerifySixFrameBitmaps{133, 134, 135, 136, 137, 138};

// The picture controls of a guide dialog, in animation order; empty for
// another id.
std::span<const std::uint32_t> GuidePictures(std::uint32_t dialog_id);

}  // namespace torven::veinprovider::guide_ui
