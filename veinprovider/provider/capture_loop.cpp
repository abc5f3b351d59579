/*
 * Drives the sensor frame by frame until a finger holds still, then takes one reference frame and
 * hands both images to the caller. Each turn first asks whether to stop, then captures, then
 * judges the adjusted frame, whose brightness feeds the LED powers used for the next one. The
 * stability tests carry their state from frame to frame, so one run object serves a single
 * capture. The surrounding function picks the session's open sensor or opens its own, starts the
 * time limit, and turns the way the run ended into a status, a result and the session's connection
 * state.
 */
#include "veinprovider/provider/capture_loop.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/secure_buffer/secure_buffer.h"
#include "common/sync/sync_functions.h"
#include "common/sync/watchdog_timer.h"
#include "platform/secure_bytes.h"
#include "veinprovider/imaging/image_library.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/sensor_port.h"
#include "veinprovider/provider/sensor_units.h"

namespace torven::veinprovider {
namespace {

constexpr int kSensorBusyFrame = 0x20001;
constexpr std::uint32_t kDialogReadyWait = 5000;
constexpr int kPatternThreshold = 2800;
constexpr int kEdgeColumn = 100;
constexpr int kEdgeThreshold = 32;
constexpr BioAPI_GUI_STATE kGuiStateProgress = 2;
constexpr BioAPI_GUI_RESPONSE kResponseCancel = 2;
// Added by OR to an error from an application callback, so 0x05 from the callback is returned as
// 0x01000005.
constexpr BioAPI_RETURN kCallbackOrigin = 0x01000000;

struct StabilityCounts {
  int pattern;
  int edges;
  int brightness;
};

// Enrolment has its own required frame counts; any other purpose uses the authentication counts.
// They are read once per run, so a settings change during a capture has no effect on it.
StabilityCounts CountsFor(BioAPI_BIR_PURPOSE purpose) {
  if (purpose == BioAPI_PURPOSE_ENROLL) {
    return {static_cast<int>(FingerStableCheckFrame()), static_cast<int>(OutlineStableCheckFrame()),
            static_cast<int>(LEDStableCheckFrame())};
  }
  return {static_cast<int>(FingerStableCheckFrameForAuth()), static_cast<int>(OutlineStableCheckFrameForAuth()),
          static_cast<int>(LEDStableCheckFrameForAuth())};
}

// The sensor this run opened, closed when the run ends.
class RunSensor {
 public:
  RunSensor() = default;
  // Covers the early exits. Close empties the pointer as it closes, so an explicit Close followed
  // by this destructor closes the device once.
  ~RunSensor() { (void)Close(); }
  RunSensor(const RunSensor&) = delete;
  RunSensor& operator=(const RunSensor&) = delete;

  int Open(BioAPI_UNIT_ID unit_id) { return OpenSensorById(unit_id, device_); }
  // The library's result of closing; 1 when this run opened nothing.
  int Close() { return device_ == nullptr ? kSensorOk : Sensor().Close(std::exchange(device_, nullptr)); }
  SensorDevice* get() const { return device_; }

 private:
  SensorDevice* device_ = nullptr;
};

// How a run ended before its pair was complete.
struct Ending {
  CaptureStatus status;
  BioAPI_RETURN result;
};

// The state of one run: powers, phase, the stability tests' states and the
// image routines' buffers, all wiped when the run ends.
class LoopRun {
 public:
  // The context is kept by reference and must outlive the run; the callbacks are copied.
  LoopRun(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, const GuiCallbacks& callbacks,
          const std::atomic<bool>* dialog_cancel)
      : context_(context), callbacks_(callbacks), dialog_cancel_(dialog_cancel), counts_(CountsFor(purpose)) {}

  // Must succeed before Run, because the frame analysis dereferences both objects without a check.
  bool Prepare() {
    workspace_ = imaging::ExtractionWorkspace::Create();
    pattern_state_ = imaging::PatternStabilityState::Create();
    return workspace_ != nullptr && pattern_state_ != nullptr;
  }

  // Runs frames on `device` until the pair is complete or the run ends.
  std::optional<Ending> Run(SensorDevice* device, sync::WatchdogTimer& watch, ImagePair& pair) {
    const std::uint32_t retries = CaptureRetry();
    std::uint32_t retried = 0;
    // Selects the kind of frame. Once true it stays true, so a busy answer to the reference frame
    // repeats the reference frame and does not go back to following the finger.
    bool reference = false;
    for (;;) {
      if (auto stop = BeforeFrame(watch)) return stop;
      const auto block = reference ? ReferenceBlock() : AdjustedBlock();
      // Adjusted frames overwrite the first half of the pair each time, and the reference frame
      // goes into the second half. The pair therefore ends up holding the very frame that passed
      // the stability tests, plus the reference.
      const FrameImage image(pair.data() + (reference ? imaging::kImageBytes : 0), imaging::kImageBytes);
      const int captured = Sensor().CaptureFrame(device, block, image);
      if (captured != kSensorOk) {
        // A busy sensor is asked again up to the retry setting. With a setting of 3, three busy
        // answers in a row are retried and the fourth ends the run. Each retry passes through
        // BeforeFrame again, so a cancel or the time-out still takes effect.
        if (captured == kSensorBusyFrame && retried < retries) {
          ++retried;
          continue;
        }
        // The status tells a failure with the sensor still connected from one that lost it;
        // CaptureLoop derives the session's connection state from this difference.
        return Ending{StillConnectedAfter(captured) ? CaptureStatus::kOtherFailure : CaptureStatus::kFrameFailed,
                      SensorError(captured)};
      }
      // A good frame resets the count, so the limit applies to consecutive busy answers and not to
      // the whole run.
      retried = 0;
      if (reference) return std::nullopt;
      auto followed = FollowFinger(std::span<const std::uint8_t>(pair.data(), imaging::kImageBytes));
      // Tests whether there is an answer at all, not whether the finger is steady: an answer of
      // false still passes here and leads to another adjusted frame.
      if (!followed) return followed.error();
      reference = *followed;
    }
  }

  // The state callback's answer to `message`: nothing to stop for, or how the run ends.
  std::optional<Ending> Tell(BioAPI_GUI_MESSAGE message) const {
    if (callbacks_.state == nullptr) return std::nullopt;
    BioAPI_GUI_RESPONSE response = 0;
    const BioAPI_RETURN answer =
        callbacks_.state(callbacks_.state_context, kGuiStateProgress, &response, message, 0, nullptr);
    // An error from the callback takes precedence over its response, which is looked at only when
    // the call succeeded.
    if (answer != BioAPI_OK) return Ending{CaptureStatus::kOtherFailure, answer | kCallbackOrigin};
    if (response == kResponseCancel) return Ending{CaptureStatus::kCancelled, kBspUserCancelled};
    return std::nullopt;
  }

 private:
  template <class T>
  struct Expected {
    // Empty means the run must stop and `ending` says how. A held false is a normal answer, so the
    // bool conversion and the dereference mean different things.
    std::optional<T> value;
    Ending ending{};
    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    Ending error() const { return ending; }
  };

  // The order decides what is reported when several reasons coincide: the callback's answer first,
  // then the time-out, then a cancel from the session or the dialog. These checks run between
  // frames, so a frame in progress is not interrupted.
  std::optional<Ending> BeforeFrame(const sync::WatchdogTimer& watch) const {
    if (auto told = Tell(kMessageWaiting)) return told;
    if (watch.Expired()) return Ending{CaptureStatus::kTimedOut, kBspTimeoutExpired};
    bool cancel = false;
    if (const BioAPI_RETURN read = context_.sessions.GetCancel(context_.attach_handle, cancel); read != BioAPI_OK) {
      return Ending{CaptureStatus::kOtherFailure, read};
    }
    if (cancel || (dialog_cancel_ != nullptr && dialog_cancel_->load())) {
      return Ending{CaptureStatus::kCancelled, kBspUserCancelled};
    }
    return std::nullopt;
  }

  std::array<std::uint8_t, kCaptureParameterBytes> AdjustedBlock() const {
    // The middle byte is the integer mean of the two outer powers: with power_a_ 10 and power_b_
    // 21 the block starts 21, 15, 10. The remaining bytes are zero, including the fourth, which
    // the reference block uses.
    return {static_cast<std::uint8_t>(power_b_), static_cast<std::uint8_t>((power_a_ + power_b_) / 2),
            static_cast<std::uint8_t>(power_a_)};
  }

  static std::array<std::uint8_t, kCaptureParameterBytes> ReferenceBlock() {
    // The reverse of the adjusted block: the first three powers are zero and only the fourth byte
    // is set.
    return {0, 0, 0, static_cast<std::uint8_t>(RefLEDPower())};
  }

  // One adjusted frame: true once the finger is present and steady.
  Expected<bool> FollowFinger(std::span<const std::uint8_t> image) {
    using namespace imaging;
    PresenceResult presence;
    if (CheckFingerPresence(image, kImageWidth, kImageHeight, power_a_, power_b_, presence) == 0) {
      // Forgetting the finger makes the detection message go out again when a finger returns. The
      // frame counts as not steady, and the streaming callback is not called for it.
      finger_seen_ = false;
      return {false};
    }
    if (auto stop = Stream()) return {std::nullopt, *stop};
    // Sends the detection message once per appearance of the finger, not once per frame.
    if (!finger_seen_) {
      finger_seen_ = true;
      if (auto told = Tell(kMessageFingerDetected)) return {std::nullopt, *told};
    }
    const int means = AdjustLedPowers(image, kImageWidth, kImageHeight, power_a_, power_b_);
    // Two means arrive packed in one int, the left one times 256 plus the right one: 30815 unpacks
    // to 120 and 95.
    const int left_mean = means / 256;
    const int right_mean = means % 256;
    int width = 0;
    int height = 0;
    std::span<std::uint8_t> pattern(pattern_.data(), kPatternBufferBytes);
    (void)ExtractVeinPattern(image, kImageWidth, kImageHeight, pattern, width, height, *workspace_);
    (void)CopyEdgeArrays(*workspace_, kImageWidth, upper_, lower_, {}, {});
    int score = 0;
    std::int64_t distance = 0;
    std::array<std::int64_t, 2> changes{};
    // Each of the three tests is evaluated into its own variable before they are combined. Joining
    // the calls directly with && would skip the later ones after a failure, and their running
    // state would miss frames.
    const bool pattern_stable =
        CheckPatternStability(pattern, width, height, kPatternThreshold, counts_.pattern, *pattern_state_, score) == 1;
    const bool edges_stable = CheckEdgeStability(upper_, lower_, kImageWidth, kEdgeColumn, kEdgeThreshold,
                                                 counts_.edges, edge_state_, distance) == 1;
    const bool brightness_stable = CheckStability(left_mean, right_mean, previous_left_, previous_right_,
                                                  brightness_counter_, counts_.brightness, changes) == 1;
    // Stored only after the brightness test, which needs the means of the preceding frame to
    // compare with.
    previous_left_ = left_mean;
    previous_right_ = right_mean;
    return {pattern_stable && edges_stable && brightness_stable};
  }

  // The streaming callback sees only a blank picture: the vein image never leaves the provider.
  std::optional<Ending> Stream() {
    if (callbacks_.streaming == nullptr) return std::nullopt;
    // Real dimensions with a zero-filled buffer of the full image size, so an application can draw
    // it like any other bitmap.
    const BioAPI_GUI_BITMAP bitmap{imaging::kImageWidth, imaging::kImageHeight,
                                   BioAPI_DATA{static_cast<std::uint32_t>(blank_.size()), blank_.data()}};
    const BioAPI_RETURN answer = callbacks_.streaming(callbacks_.streaming_context, &bitmap);
    if (answer != BioAPI_OK) return Ending{CaptureStatus::kOtherFailure, answer | kCallbackOrigin};
    return std::nullopt;
  }

  const OperationContext& context_;
  GuiCallbacks callbacks_;
  const std::atomic<bool>* dialog_cancel_;
  StabilityCounts counts_;
  // Both powers start at 1, so the first frame is taken with the block 1, 1, 1.
  int power_a_ = 1;
  int power_b_ = 1;
  bool finger_seen_ = false;
  int previous_left_ = 0;
  int previous_right_ = 0;
  int brightness_counter_ = 0;
  std::unique_ptr<imaging::ExtractionWorkspace> workspace_;
  std::unique_ptr<imaging::PatternStabilityState> pattern_state_;
  imaging::EdgeStabilityState edge_state_;
  std::array<std::int32_t, imaging::kImageWidth> upper_{};
  std::array<std::int32_t, imaging::kImageWidth> lower_{};
  CSecureBuffer pattern_{imaging::kPatternBufferBytes};
  std::vector<std::uint8_t> blank_ = std::vector<std::uint8_t>(imaging::kImageBytes);
};

// Wipes the run's pair buffer on every path.
struct WipedPair {
  ~WipedPair() { platform::SecureWipe(pair.data(), pair.size()); }
  ImagePair pair{};
};

}  // namespace

BioAPI_RETURN CaptureLoop(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                          ImagePairOut image_pair, CaptureStatus& status, const std::atomic<bool>* dialog_cancel) {
  status = CaptureStatus::kSuccess;
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  LoopRun run(context, purpose, callbacks, dialog_cancel);
  if (!run.Prepare()) return kBspInternalError;
  // With no state callback a guide dialog is expected. The result of the wait is ignored, so the
  // capture goes ahead after 5000 ms even without a dialog. The flag is then lowered so that the
  // next capture waits for its own dialog.
  if (callbacks.state == nullptr) {
    sync::SyncHandle ready = nullptr;
    (void)context.sessions.GetDialogReadyEvent(context.attach_handle, ready);
    (void)sync::SyncWait(ready, kDialogReadyWait);
    (void)context.sessions.SetDialogReady(context.attach_handle, false);
  }
  // A sensor the session already holds open is used but not closed here; only one held by `opened`
  // is closed at the end.
  SensorDevice* kept = nullptr;
  if (const BioAPI_RETURN read = context.sessions.GetOpenSensor(context.attach_handle, kept); read != BioAPI_OK) {
    return read;
  }
  const auto watch = sync::WatchdogTimer::Create();
  // Started after the dialog wait, so that wait does not use up the caller's time limit.
  if (watch == nullptr || !watch->Start(timeout)) return kBspInternalError;
  // Frames are collected in this private buffer, which is wiped on return, and not in the
  // caller's.
  auto pair = std::make_unique<WipedPair>();
  RunSensor opened;
  Ending ending{CaptureStatus::kSuccess, BioAPI_OK};
  if (kept == nullptr) {
    BioAPI_UNIT_ID unit_id = kNoSensor;
    if (const BioAPI_RETURN read = context.sessions.GetUnitId(context.attach_handle, unit_id); read != BioAPI_OK) {
      ending = {CaptureStatus::kOtherFailure, read};
    } else if (const int result = opened.Open(unit_id); result != kSensorOk) {
      ending = {StillConnectedAfter(result) ? CaptureStatus::kOtherFailure : CaptureStatus::kOpenFailed,
                SensorError(result)};
    } else {
      (void)context.sessions.SetSensorConnection(context.attach_handle, true, context.events);
    }
  }
  if (ending.result == BioAPI_OK) {
    SensorDevice* device = kept != nullptr ? kept : opened.get();
    if (auto stop = run.Run(device, *watch, pair->pair)) {
      ending = *stop;
    } else {
      // Reached only with both frames taken, so a cancelled or failed run leaves the caller's
      // buffer untouched.
      std::copy(pair->pair.begin(), pair->pair.end(), image_pair.begin());
    }
  }
  // Closed explicitly because the destructor would discard the result. A closing error replaces a
  // success but does not hide an earlier failure.
  if (const int closed = opened.Close(); closed != kSensorOk && ending.result == BioAPI_OK) {
    ending = {CaptureStatus::kOtherFailure, SensorError(closed)};
  }
  watch->Stop();
  status = ending.status;
  // Only a failed open or frame with the sensor gone counts as lost. A cancel, a time-out or
  // another failure still records the sensor as connected.
  const bool lost = status == CaptureStatus::kOpenFailed || status == CaptureStatus::kFrameFailed;
  (void)context.sessions.SetSensorConnection(context.attach_handle, !lost, context.events);
  return ending.result;
}

// Needs a session with a state callback, since it calls it without a check; CaptureWithGuide takes
// the dialog path when there is none.
BioAPI_RETURN TellOutcome(const OperationContext& context, CaptureStatus status, BioAPI_RETURN loop_result) {
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  BioAPI_GUI_MESSAGE message = kMessageSucceeded;
  if (status == CaptureStatus::kTimedOut) {
    message = kMessageTimedOut;
  } else if (status == CaptureStatus::kCancelled) {
    message = kMessageCancelled;
  } else if (status != CaptureStatus::kSuccess) {
    message = kMessageFailed;
  }
  BioAPI_GUI_RESPONSE response = 0;
  const BioAPI_RETURN answer =
      callbacks.state(callbacks.state_context, kGuiStateProgress, &response, message, 0, nullptr);
  if (answer != BioAPI_OK) return answer | kCallbackOrigin;
  // A cancel response to the final message overrides even a successful loop result. Any other
  // response passes the loop's own result through.
  return response == kResponseCancel ? kBspUserCancelled : loop_result;
}

}  // namespace torven::veinprovider
