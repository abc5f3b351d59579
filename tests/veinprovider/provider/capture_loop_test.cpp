// The capture loop over a scripted sensor: the frames it asks for on a
// steady finger, its retries, how every sensor failure ends it (and closes
// what it opened), the state callback's messages, and the signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/veinprovider/provider/capture_flow_fixture.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/sensor_units.h"

namespace torven::veinprovider::testing {
namespace {

constexpr std::uint64_t kFinger = 0x5EED0017;
const std::string kOpen = "open 4b370001";
// Exact log entries for the first adjusted frame and for the reference frame; the tests tell the
// two kinds of frame apart by them.
const std::string kFirstFrame = "frame 1,1,1,0";
const std::string kReferenceFrame = "frame 0,0,0,32";

// The state callback: records what it heard and answers as told.
struct Listener {
  // Messages in the order they came. Tests compare the whole list, so a repeated, missing or
  // swapped message shows.
  std::vector<BioAPI_GUI_MESSAGE> heard;
  // The default 99 matches none of the messages the tests expect, so nothing is cancelled unless a
  // test asks for it.
  BioAPI_GUI_MESSAGE cancel_at = 99;  // answers cancel (2) to this message
  BioAPI_GUI_RESPONSE other_response = 0;
  // Returned for every message. A value other than BioAPI_OK ends the capture and comes back in
  // its result: 7 gives 0x01000007.
  BioAPI_RETURN answer = BioAPI_OK;
  platform::FakeClock* clock = nullptr;  // moved on by `step` ms at each message 0
  std::uint64_t step = 0;

  static BioAPI_RETURN State(void* context, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE* response,
                             BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
    auto& self = *static_cast<Listener*>(context);
    self.heard.push_back(message);
    *response = message == self.cancel_at ? 2 : self.other_response;
    // Time passes inside the callback, between the waiting message and whatever the loop does
    // next, so a time-out can be met at a chosen frame without real waiting.
    if (message == kMessageWaiting && self.clock != nullptr) self.clock->Advance(self.step);
    return self.answer;
  }
};

// Runs the loop with a steady finger already on the sensor and a listener registered, so a test
// that changes nothing gets a successful capture.
class CaptureLoopTest : public CaptureFlowTest {
 protected:
  CaptureLoopTest() {
    sensor_.Show(SteadyFinger(kFinger));
    EXPECT_EQ(sessions_->SetGuiCallbacks(kFlowHandle, {nullptr, nullptr, &Listener::State, &listener_}), BioAPI_OK);
  }

  // The pair and the status land in pair_ and status_, which keep their values between calls; a
  // test that calls twice sees the latest outcome.
  BioAPI_RETURN Loop(BioAPI_BIR_PURPOSE purpose = BioAPI_PURPOSE_VERIFY, std::int32_t timeout = -1) {
    return CaptureLoop(context_, purpose, timeout, pair_, status_);
  }
  // Goes through the guide entry point, which hands back no CaptureStatus; tests using it judge by
  // the result code and the messages heard.
  BioAPI_RETURN Guided(std::int32_t timeout = -1) {
    return CaptureWithGuide(context_, BioAPI_PURPOSE_VERIFY, timeout, pair_, nullptr);
  }
  long Count(const std::string& entry) const {
    const auto log = sensor_.Log();
    return std::count(log.begin(), log.end(), entry);
  }

  // The session holds this object's address, so a test must assign new contents to it and not
  // register a temporary in its place.
  Listener listener_;
  CaptureStatus status_ = CaptureStatus::kSuccess;
};

// Each row expects the open, the adjusted frames, the reference frame and the close, hence
// adjusted + 3 log entries. Counts 3,3,1 give 3 + 1 = 4 adjusted frames and 7 entries. In the
// second row the LED count of 2 is met on frame 5, so five adjusted frames are needed although the
// other two counts are 3.
TEST_F(CaptureLoopTest, ASteadyFingerTakesTheLargestCountPlusOneAdjustedFramesThenTheReference) {
  struct Case {
    BioAPI_BIR_PURPOSE purpose;
    std::uint32_t finger, outline, led;
    long adjusted;
  };
  // The brightness test starts its count again each time it reports steady,
  // so an LED count of 2 is met on frames 3 and 5 only.
  const Case cases[] = {
      {BioAPI_PURPOSE_VERIFY, 3, 3, 1, 4}, {BioAPI_PURPOSE_IDENTIFY, 3, 3, 2, 5},
      {BioAPI_PURPOSE_ENROLL, 1, 1, 1, 2}, {BioAPI_PURPOSE_ENROLL, 2, 5, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "purpose " << int{c.purpose} << " counts " << c.finger << "," << c.outline
                                    << "," << c.led);
    const bool enrol = c.purpose == BioAPI_PURPOSE_ENROLL;
    // Enrolment and authentication read separate settings, so each row must write the names that
    // belong to its purpose; values under the other names would leave the counts under test
    // unchanged.
    UseDebugSettings({{enrol ? "FingerStableCheckFrame" : "FingerStableCheckFrameForAuth", c.finger},
                      {enrol ? "OutlineStableCheckFrame" : "OutlineStableCheckFrameForAuth", c.outline},
                      {enrol ? "LEDStableCheckFrame" : "LEDStableCheckFrameForAuth", c.led}});
    // The sensor's log grows over all rows, so the row's own run is cut out from this position on.
    const auto before = sensor_.Log().size();
    ASSERT_EQ(Loop(c.purpose), BioAPI_OK);
    EXPECT_EQ(status_, CaptureStatus::kSuccess);
    const auto log = sensor_.Log();
    const std::vector<std::string> run(log.begin() + static_cast<long>(before), log.end());
    ASSERT_EQ(static_cast<long>(run.size()), c.adjusted + 3);
    EXPECT_EQ(run.front(), kOpen);
    EXPECT_EQ(run[1], kFirstFrame);
    EXPECT_EQ(run[run.size() - 2], kReferenceFrame);
    EXPECT_EQ(run.back(), "close");
  }
  // Covers the blocks of all rows together: past its first four bytes, a frame request carries
  // zeros.
  for (const auto& block : sensor_.Blocks()) {
    EXPECT_TRUE(std::all_of(block.begin() + 4, block.end(), [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(sensor_.OpenNow(), 0);
  EXPECT_EQ(Connection(), ConnectionState::kConnected);
}

TEST_F(CaptureLoopTest, ThePairIsTheLastAdjustedFrameAndTheReferenceFrame) {
  // The script stamps a running number into the first byte of every image it plays, after the
  // finger is drawn. The first half of the pair must then carry 4 and the second half, starting at
  // kImageBytes, must carry 5, which shows that the earlier adjusted frames were overwritten or
  // dropped.
  sensor_.Show([steady = SteadyFinger(kFinger), n = 0](CaptureParameters parameters, FrameImage image) mutable {
    steady(parameters, image);
    image[0] = static_cast<std::uint8_t>(++n);  // a frame number in a corner the tests ignore
  });
  ASSERT_EQ(Loop(), BioAPI_OK);
  EXPECT_EQ(pair_[0], 4) << "the fourth adjusted frame";
  EXPECT_EQ(pair_[imaging::kImageBytes], 5) << "the reference frame";
}

TEST_F(CaptureLoopTest, FiveRetryAnswersAreRetriedAndTheSixthEndsTheCapture) {
  // Only the first five answers are scripted; the requests after them succeed.
  sensor_.Answer(SensorStep::kFrame, {0x20001, 0x20001, 0x20001, 0x20001, 0x20001});
  ASSERT_EQ(Loop(), BioAPI_OK);
  EXPECT_EQ(sensor_.Blocks().size(), 5u + 4 + 1) << "five retries, four adjusted frames, the reference";
  const auto log = sensor_.Log();
  // The first seven entries are the open and six frame requests: five answered with a retry and
  // the sixth, which succeeds. All six must be the first frame's request, so a retry must not move
  // on to the next adjustment.
  EXPECT_EQ(std::count(log.begin(), log.begin() + 7, kFirstFrame), 6) << "the same frame asked for again";
  EXPECT_EQ(Connection(), ConnectionState::kConnected);

  // The leading 1 lets one frame through, so the limit is met in the middle of a run. The sixth
  // retry answer is then reported as a failure: 0x02000000 plus the sensor's 0x20001 is
  // 0x02020001.
  sensor_.Answer(SensorStep::kFrame, {1, 0x20001, 0x20001, 0x20001, 0x20001, 0x20001, 0x20001});
  EXPECT_EQ(Loop(), 0x02020001);
  EXPECT_EQ(status_, CaptureStatus::kFrameFailed);
  EXPECT_EQ(sensor_.Log().back(), "close");
  EXPECT_EQ(sensor_.OpenNow(), 0);
  EXPECT_EQ(Connection(), ConnectionState::kDisconnected);
}

// The sensor's result is added to 0x02000000, so 17 gives 0x02000011 and 35 gives 0x02000023. In
// the reference row, four results of 1 carry the run through the adjusted frames and the 22 meets
// the fifth request. The rows share one session: a row that expects kConnected after a
// disconnected one also shows that the state is set anew by the capture.
TEST_F(CaptureLoopTest, ASensorFailureAtEachStepGivesItsCodeAndClosesWhatWasOpened) {
  struct Case {
    const char* name;
    SensorStep step;
    std::initializer_list<int> results;
    BioAPI_RETURN expected;
    CaptureStatus status;
    ConnectionState connection;
  };
  const Case cases[] = {
      {"open fails", SensorStep::kOpen, {17}, 0x02000011, CaptureStatus::kOpenFailed, ConnectionState::kDisconnected},
      {"open fails, sensor reopened", SensorStep::kOpen, {35}, 0x02000023, CaptureStatus::kOtherFailure,
       ConnectionState::kConnected},
      {"first frame fails", SensorStep::kFrame, {18}, 0x02000012, CaptureStatus::kFrameFailed,
       ConnectionState::kDisconnected},
      {"reference frame fails", SensorStep::kFrame, {1, 1, 1, 1, 22}, 0x02000016, CaptureStatus::kFrameFailed,
       ConnectionState::kDisconnected},
      {"frame fails, sensor reopened", SensorStep::kFrame, {1, 35}, 0x02000023, CaptureStatus::kOtherFailure,
       ConnectionState::kConnected},
      {"close fails after the pair", SensorStep::kClose, {18}, 0x02000012, CaptureStatus::kOtherFailure,
       ConnectionState::kConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A known pattern, so that any write to the buffer by a failed capture would show.
    pair_.fill(0xAA);
    sensor_.Answer(c.step, c.results);
    EXPECT_EQ(Loop(), c.expected);
    EXPECT_EQ(status_, c.status);
    EXPECT_EQ(sensor_.OpenNow(), 0);
    EXPECT_EQ(Connection(), c.connection);
    // When the close fails, the pair is already complete, so the buffer is not checked in that
    // row.
    if (c.step != SensorStep::kClose) {
      EXPECT_EQ(pair_[100], 0xAA) << "a failed capture leaves the caller's buffer alone";
    }
  }
  // A failing close does not hide the failure it came after.
  sensor_.Answer(SensorStep::kFrame, {18});
  // Both steps fail with 18, so the result code is the same whichever failure is reported. The
  // status tells them apart: kFrameFailed here, where a failing close alone gives kOtherFailure.
  sensor_.Answer(SensorStep::kClose, {18});
  EXPECT_EQ(Loop(), 0x02000012);
  EXPECT_EQ(status_, CaptureStatus::kFrameFailed);
}

TEST_F(CaptureLoopTest, ASensorKeptOpenByTheSessionIsUsedAndLeftOpen) {
  // The one open in the log comes from this call; the loop must add neither an open nor a close of
  // its own.
  ASSERT_EQ(KeepSensorOpen(*sessions_, events_, kFlowHandle), BioAPI_OK);
  ASSERT_EQ(Loop(), BioAPI_OK);
  EXPECT_EQ(Count(kOpen), 1);
  EXPECT_EQ(Count("close"), 0);
  EXPECT_EQ(sensor_.OpenNow(), 1);
}

// A steady run sends message 0 before each of its five frames, 5 once after the first, and 1 at
// the end. In the time-out row each message 0 takes 600 ms of a 1000 ms limit: the first frame is
// asked for at 600, the second message brings the clock to 1200, and the run ends with message 4
// and one frame taken.
TEST_F(CaptureLoopTest, TheStateCallbackHearsTheRunAndCanEndIt) {
  struct Case {
    const char* name;
    BioAPI_GUI_MESSAGE cancel_at;
    BioAPI_GUI_RESPONSE other_response;
    BioAPI_RETURN answer;
    std::uint64_t clock_step;  // ms of fake time each message 0 takes
    BioAPI_RETURN expected;
    std::vector<BioAPI_GUI_MESSAGE> heard;
    long frames;
  };
  const Case cases[] = {
      {"steady finger", 99, 0, BioAPI_OK, 0, BioAPI_OK, {0, 5, 0, 0, 0, 0, 1}, 5},
      {"an unknown response goes on", 99, 7, BioAPI_OK, 0, BioAPI_OK, {0, 5, 0, 0, 0, 0, 1}, 5},
      {"cancel before the first frame", 0, 0, BioAPI_OK, 0, 0x01000118, {0, 3}, 0},
      {"cancel when the finger is seen", 5, 0, BioAPI_OK, 0, 0x01000118, {0, 5, 3}, 1},
      {"the callback fails", 99, 0, 7, 0, 0x01000007, {0, 2}, 0},
      {"time-out at the second frame", 99, 0, BioAPI_OK, 600, 0x0100010E, {0, 5, 0, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place because the session keeps the listener's address; this also empties the
    // list of messages from the row before.
    listener_ = Listener{{}, c.cancel_at, c.other_response, c.answer, &clock_, c.clock_step};
    const auto before = sensor_.Blocks().size();
    EXPECT_EQ(Guided(1000), c.expected);
    EXPECT_EQ(listener_.heard, c.heard);
    EXPECT_EQ(static_cast<long>(sensor_.Blocks().size() - before), c.frames);
    EXPECT_EQ(sensor_.OpenNow(), 0);
  }
}

// The signals go through the session's sensor, or one opened for them; a
// failed command closes the sensor and forgets it.
TEST_F(CaptureLoopTest, SignalsUseTheKeptSensorAndAFailureClosesIt) {
  struct Case {
    const char* name;
    bool keep;
    SensorStep step;
    int result;
    std::vector<std::string> log;
    ConnectionState connection;
  };
  const Case cases[] = {
      {"LED on its own sensor", false, SensorStep::kLed, 1, {kOpen, "led 2,1,75,75", "close"},
       ConnectionState::kConnected},
      {"LED fails", false, SensorStep::kLed, 18, {kOpen, "led 2,1,75,75", "close"}, ConnectionState::kDisconnected},
      {"open for the LED fails", false, SensorStep::kOpen, 17, {kOpen}, ConnectionState::kDisconnected},
      {"LED on the kept sensor", true, SensorStep::kLed, 1, {kOpen, "led 2,1,75,75"}, ConnectionState::kConnected},
      {"LED fails on the kept sensor", true, SensorStep::kLed, 35, {kOpen, "led 2,1,75,75", "close"},
       ConnectionState::kConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sensor for each row starts with an empty log, so the complete log can be compared. It
    // must exist before KeepSensorOpen, whose open is part of the expected entries, and the kept
    // sensor is closed at the end of the row, before this object goes away.
    ScriptedSensor sensor;
    if (c.keep) {
      ASSERT_EQ(KeepSensorOpen(*sessions_, events_, kFlowHandle), BioAPI_OK);
    }
    sensor.Answer(c.step, {c.result});
    // The 2 and the 1 become the first two numbers of the log entry; the 75,75 after them is not
    // passed in here.
    SetPilotLeds(*sessions_, events_, kFlowHandle, 2, 1);
    EXPECT_EQ(sensor.Log(), c.log);
    EXPECT_EQ(Connection(), c.connection);
    // The session may hold a sensor only if the row kept one and its command succeeded with 1.
    // After a failure the pointer must be null, even where the connection still counts as
    // connected, as with result 35.
    SensorDevice* kept = nullptr;
    ASSERT_EQ(sessions_->GetOpenSensor(kFlowHandle, kept), BioAPI_OK);
    EXPECT_EQ(kept != nullptr, c.keep && c.result == 1);
    (void)CloseKeptSensor(*sessions_, events_, kFlowHandle);
  }
}

// With the switch off, the second buzzer call leaves no trace at all, not even an open and close;
// the second open in the log belongs to the LED command.
TEST_F(CaptureLoopTest, TheBuzzerSwitchSilencesTheBuzzerButNotTheLeds) {
  SignalBuzzer(context_, 64, 2);
  ASSERT_EQ(sessions_->SetBuzzer(kFlowHandle, false), BioAPI_OK);
  SignalBuzzer(context_, 0, 1);
  SetPilotLeds(*sessions_, events_, kFlowHandle, 1, 0);
  EXPECT_EQ(sensor_.Log(),
            (std::vector<std::string>{kOpen, "buzzer 2,64,2", "close", kOpen, "led 1,0,75,75", "close"}));
}

}  // namespace
}  // namespace torven::veinprovider::testing
