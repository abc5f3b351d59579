// The animation control: a clip's frames shown one after the other, each
// for the clip's frame time, by a timer of the control's own.
#include <algorithm>

#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "platform/ui/timer.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

constexpr std::uintptr_t kFrameTimer = 1;
// As the high word of a play range this means the clip's last frame, however many frames it has.
constexpr std::uint16_t kLastFrame = 0xFFFF;

bool ChangeAnimation(WindowHandle control, const std::function<void(ControlState&)>& change) {
  return WindowTable::Get().Change(control, [&](WindowRecord& record) { change(record.control); });
}

// Needs a clip and a frame index inside it; both callers check this first. The control's image
// shares the clip's bitmap, so nothing is copied per frame.
void ShowFrame(ControlState& state, int frame) {
  state.animation.frame = frame;
  state.image = state.animation.clip->frames[static_cast<std::size_t>(frame)];
}

// Opens a clip and shows its first frame. A null module, an id of 0 or a clip that cannot be
// loaded leaves the control empty and gives 0. The old timer is killed first, so that it does not
// step the new clip.
LResult Open(WindowHandle control, const ResourceSet* module, std::uint32_t clip_id) {
  (void)KillTimer(control, kFrameTimer);
  std::shared_ptr<const Animation> clip = module != nullptr && clip_id != 0 ? module->LoadAnimation(clip_id) : nullptr;
  // A clip without frames counts as none, because ShowFrame(state, 0) and frames.front() below
  // need at least one.
  if (clip && clip->frames.empty()) clip = nullptr;
  (void)ChangeAnimation(control, [&](ControlState& state) {
    // The whole state is replaced, so the old clip's range and remaining plays do not carry over.
    state.animation = AnimationState{clip};
    state.image = nullptr;
    if (clip) ShowFrame(state, 0);
  });
  if (!clip) return 0;
  const auto info = GetWindowInfo(control);
  if (info && (info->style & kAcsCenter) == 0) {
    const Bitmap& frame = *clip->frames.front();
    (void)SetWindowPos(control, 0, 0, 0, frame.width, frame.height, kSwpNoMove | kSwpNoZOrder);
  }
  if (info && (info->style & kAcsAutoPlay) != 0) {
    // A play count of -1 repeats without end, over the range from frame 0 to the last.
    return AnimationProcedure(control, kAcmPlay, static_cast<WParam>(-1), MakeAnimationRange(0, kLastFrame));
  }
  return 1;
}

// The range holds the first frame in its low word and the last in its high word. With 10 frames, a
// range of 2 to kLastFrame, or of 2 to 20, plays 2 to 9; a first frame of 12 is past the end and
// changes nothing.
LResult Play(WindowHandle control, WParam plays, LParam range) {
  const auto first = static_cast<int>(range & 0xFFFF);
  const auto requested_last = static_cast<std::uint16_t>((range >> 16) & 0xFFFF);
  std::uint32_t frame_ms = 0;
  (void)ChangeAnimation(control, [&](ControlState& state) {
    AnimationState& animation = state.animation;
    if (!animation.clip) return;
    const int count = static_cast<int>(animation.clip->frames.size());
    const int last = requested_last == kLastFrame ? count - 1 : std::min<int>(requested_last, count - 1);
    if (first > last) return;
    animation.first = first;
    animation.last = last;
    // The cast to 32 signed bits turns a WParam of -1 back into -1. A count of 0 shows the first
    // frame without playing.
    animation.plays_left = static_cast<int>(static_cast<std::int32_t>(plays));
    animation.playing = animation.plays_left != 0;
    ShowFrame(state, first);
    frame_ms = animation.playing ? animation.clip->frame_ms : 0;
  });
  if (frame_ms == 0) return 0;
  (void)SetTimer(control, kFrameTimer, frame_ms);
  return 1;
}

// One frame on; at the last frame, the next play begins or playing ends.
void NextFrame(WindowHandle control) {
  bool ended = false;
  (void)ChangeAnimation(control, [&](ControlState& state) {
    AnimationState& animation = state.animation;
    // A tick that comes after playing has stopped changes nothing.
    if (!animation.playing) return;
    if (animation.frame < animation.last) return ShowFrame(state, animation.frame + 1);
    // Only positive counts go down, so a negative one never ends. Two plays of frames 0 to 2 show
    // 0 1 2 0 1 2 and stay on 2.
    if (animation.plays_left > 0 && --animation.plays_left == 0) {
      animation.playing = false;
      ended = true;
      return;
    }
    ShowFrame(state, animation.first);
  });
  if (ended) (void)KillTimer(control, kFrameTimer);
}

}  // namespace

LResult AnimationProcedure(WindowHandle control, std::uint32_t message, WParam wparam, LParam lparam) {
  switch (message) {
    case kAcmOpen:
      return Open(control, reinterpret_cast<const ResourceSet*>(wparam), static_cast<std::uint32_t>(lparam));
    case kAcmPlay:
      return Play(control, wparam, lparam);
    case kAcmStop:
      (void)KillTimer(control, kFrameTimer);
      (void)ChangeAnimation(control, [](ControlState& state) { state.animation.playing = false; });
      return 1;
    case kWmTimer:
      if (wparam == kFrameTimer) NextFrame(control);
      return 0;
    default:
      return 0;
  }
}

// Empty when the control is not in the window table; a control without a clip reports 0 frames.
std::optional<AnimationInfo> AnimationOf(WindowHandle control) {
  std::optional<AnimationInfo> info;
  WindowTable::Get().Read(control, [&](const WindowRecord& record) {
    const AnimationState& animation = record.control.animation;
    const int frames = animation.clip ? static_cast<int>(animation.clip->frames.size()) : 0;
    info = AnimationInfo{frames, animation.frame, animation.playing};
  });
  return info;
}

}  // namespace torven::platform::ui
