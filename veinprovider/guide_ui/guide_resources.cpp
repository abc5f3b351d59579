/*
 * Builds one resource set of guide dialogs, enrolment prompts and finger bitmaps on the first
 * request for it. A dialog names its bitmaps by id only, and the same ids key the drawing
 * functions stored beside it, so both must come from the same id arrays. The frame size constants
 * likewise feed both the layout and the drawing, which keeps pictures and their controls in step.
 */
#include "veinprovider/guide_ui/guide_resources.h"

#include <span>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "veinprovider/guide_ui/finger_pictures.h"
#include "veinprovider/guide_ui/guide_geometry.h"
#include "veinprovider/guide_ui/guide_ids.h"

namespace torven::veinprovider::guide_ui {
namespace {

using namespace platform::ui;

constexpr char16_t kGuideCaption[] = u"撮影の実行";
constexpr char16_t kPromptCaption[] = u"登録画像の撮影";
constexpr char16_t kCancelText[] = u"キャンセル";
// Asks the user to press OK and place a finger on the authentication device; the next text asks
// for the finger already there to be placed again.
constexpr char16_t kFirstPlacementText[] = u"OKボタンを押して認証装置に指を置いてください。";
constexpr char16_t kReplacementText[] = u"OKボタンを押して認証装置に置いた指を置き直してください。";

constexpr std::uint32_t kDialogStyle = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame;

ControlTemplate Button(std::uint32_t id, std::u16string text, Rect rect, std::uint32_t style = kBsPushButton) {
  return {std::u16string(kButtonClass), std::move(text), id, kWsVisible | kWsTabStop | style, rect, 0};
}

// A guide dialog: its pictures (the first shown, the others hidden until
// the animation reaches them) and its cancel button.
DialogTemplate Guide(std::uint32_t id, GuideFrames frames, std::span<const std::uint32_t> pictures,
                     std::span<const std::uint32_t> bitmaps) {
  const bool seven = frames == GuideFrames::kSeven;
  const GuideLayout layout = LayOutGuide(frames, seven ? kSevenFrameWidth : kSixFrameWidth,
                                         seven ? kSevenFrameHeight : kSixFrameHeight);
  DialogTemplate dialog{id, kGuideCaption, kDialogStyle, 0, {0, 0, layout.width, layout.height}, {}};
  // Pictures and bitmaps pair up by index, so `bitmaps` must be at least as long as `pictures`. In
  // dialog 101, frame 0 puts bitmap 108 in control 1001 and frame 6 puts 114 in 1009. The controls
  // share one rectangle, so showing two at once would make them overlap.
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::uint32_t shown = i == 0 ? kWsVisible : 0;
    dialog.controls.push_back({std::u16string(kStaticClass), u"", pictures[i], shown | kSsBitmap, layout.picture, bitmaps[i]});
  }
  dialog.controls.push_back(Button(kIdCancel, kCancelText, layout.cancel));
  return dialog;
}

// An enrolment prompt: the information icon, the request and OK / cancel.
DialogTemplate Prompt(std::uint32_t id, std::u16string text) {
  // Rectangles are left, top, right, bottom: OK runs from 185 to 260 and cancel from 270 to 345,
  // inside the width of 380.
  return DialogTemplate{
      id,
      kPromptCaption,
      kDialogStyle,
      0,
      {0, 0, 380, 150},
      {
          {std::u16string(kStaticClass), u"", kInformationIcon, kWsVisible | kSsIcon, {20, 22, 52, 54}, kIdiInformation},
          {std::u16string(kStaticClass), std::move(text), kPromptText, kWsVisible | kSsLeft, {68, 18, 360, 72}, 0},
          Button(kIdOk, u"OK", {185, 86, 260, 109}, kBsDefPushButton),
          Button(kIdCancel, kCancelText, {270, 86, 345, 109}),
      }};
}

void AddPictures(ResourceSet::Contents& contents, std::span<const std::uint32_t> ids, int width, int height,
                 GuidePurpose purpose) {
  const int frames = static_cast<int>(ids.size());
  for (int frame = 0; frame < frames; ++frame) {
    // Only the drawing function is stored here. It captures by value because it outlives this loop
    // and its frame counter.
    contents.bitmaps.emplace(ids[frame], [=] { return DrawFingerPlacement(width, height, frame, frames, purpose); });
  }
}

ResourceSet::Contents Contents() {
  ResourceSet::Contents contents;
  contents.dialogs = {
      Guide(kGuideEnrolSevenFrames, GuideFrames::kSeven, kSevenFramePictures, kEnrolSevenFrameBitmaps),
      Guide(kGuideVerifySevenFrames, GuideFrames::kSeven, kSevenFramePictures, kVerifySevenFrameBitmaps),
      Guide(kGuideEnrolSixFrames, GuideFrames::kSix, kSixFramePictures, kEnrolSixFrameBitmaps),
      Guide(kGuideVerifySixFrames, GuideFrames::kSix, kSixFramePictures, kVerifySixFrameBitmaps),
      Prompt(kPromptFirstPlacement, kFirstPlacementText),
      Prompt(kPromptReplacement, kReplacementText),
  };
  AddPictures(contents, kEnrolSevenFrameBitmaps, kSevenFrameWidth, kSevenFrameHeight, GuidePurpose::kEnrol);
  AddPictures(contents, kVerifySevenFrameBitmaps, kSevenFrameWidth, kSevenFrameHeight, GuidePurpose::kVerify);
  AddPictures(contents, kEnrolSixFrameBitmaps, kSixFrameWidth, kSixFrameHeight, GuidePurpose::kEnrol);
  AddPictures(contents, kVerifySixFrameBitmaps, kSixFrameWidth, kSixFrameHeight, GuidePurpose::kVerify);
  return contents;
}

}  // namespace

// The spans view constants with static storage, so a caller may keep them. Enrolment and
// verification dialogs can share control ids because these need to be unique only within one
// dialog.
std::span<const std::uint32_t> GuidePictures(std::uint32_t dialog_id) {
  switch (dialog_id) {
    case kGuideEnrolSevenFrames:
    case kGuideVerifySevenFrames:
      return kSevenFramePictures;
    case kGuideEnrolSixFrames:
    case kGuideVerifySixFrames:
      return kSixFramePictures;
    default:
      return {};
  }
}

const ResourceSet& GuideResources() {
  // The language runs this initialiser once, and threads that arrive meanwhile wait for it to
  // finish.
  static const ResourceSet resources(Contents());
  return resources;
}

}  // namespace torven::veinprovider::guide_ui
