/*
 * Runs DeviceAdapterCore against a fake BioAPI framework, from opening and closing through signals
 * and finger waits to matching. Fields of the shared Fake() decide what the framework answers, and
 * its call lists show what the adapter asked for. Reported errors collect in errors_, where the
 * flag is true for a BioAPI code and false for an HRESULT. Fake settings persist until they are
 * changed or ResetFake runs, so a failure set once also affects later calls in the same test.
 */
#include "modalhub/VeinModality/adapter/device_adapter_core.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/evaluation/evaluation_code.h"
#include "tests/modalhub/adapter/control_records.h"
#include "tests/modalhub/adapter/device_adapter_test_support.h"

namespace torven::vein::testing {
namespace {

using com::E_FAIL;
using com::S_FALSE;
using com::S_OK;
using Calls = std::vector<std::string>;

// BioAPI_UUID is an array, so == would compare addresses instead of bytes.
bool LoadedIs(const BioAPI_UUID& uuid) { return std::memcmp(Fake().loaded_uuid, uuid, sizeof(BioAPI_UUID)) == 0; }

class OpenCloseTest : public DeviceAdapterTest {};

TEST_F(OpenCloseTest, OpensInOrderAndClosesOnce) {
  EXPECT_EQ(adapter().Close(), S_FALSE);
  EXPECT_EQ(adapter().Open(), S_OK);
  EXPECT_EQ(adapter().state(), AdapterState::kAttached);
  EXPECT_EQ(Fake().attached_unit.UnitId, 10u) << "the first sensor unit";
  EXPECT_EQ(errors_.last_source, u"");
  EXPECT_EQ(adapter().Close(), S_OK);
  EXPECT_EQ(adapter().Close(), S_FALSE);
  // The list has no trace of the Close before Open or of the second Close after it: both return
  // S_FALSE without calling the framework.
  EXPECT_EQ(Fake().calls, (Calls{"Init", "EnumBSPs", "BSPLoad", "QueryUnits", "BSPAttach", "BSPDetach", "BSPUnload",
                                 "Terminate"}));
  EXPECT_TRUE(LoadedIs(kVeinBspX64Uuid));
}

TEST_F(OpenCloseTest, ReopeningTerminatesOnceBeforeTheNextInit) {
  ASSERT_EQ(adapter().Open(), S_OK);
  ASSERT_EQ(adapter().Open(), S_OK);
  const Calls& calls = Fake().calls;
  // The search starts one past the first call, which is the first Init, so it finds the one made
  // by the second Open.
  const auto second_init = std::find(calls.begin() + 1, calls.end(), "Init");
  ASSERT_NE(second_init, calls.end());
  EXPECT_EQ(std::count(calls.begin(), second_init, "Terminate"), 1);
}

// Open returns S_OK when a sensor is known and S_FALSE when not, but attaches in both cases. The
// fake numbers units from 10, so in {2, 8} the sensor, category 8, is unit 11. With no unit chosen
// the adapter attaches with id 0xFFFFFFFF. Server mode skips the unit query, so there only the
// insert event can report a sensor, and even then no particular unit is named.
TEST_F(OpenCloseTest, SensorPresenceComesFromTheInsertEventOrTheUnitQuery) {
  const struct {
    bool insert_event;
    std::vector<BioAPI_CATEGORY> units;
    bool server_mode;
    com::HRESULT expected;
    BioAPI_UNIT_ID attached;
  } cases[] = {
      {true, {8}, false, S_OK, 10},
      // The provider was already loaded by another adapter: no insert event.
      {false, {8}, false, S_OK, 10},
      {false, {2, 8}, false, S_OK, 11},
      {false, {2}, false, S_FALSE, 0xFFFFFFFF},
      {false, {8}, true, S_FALSE, 0xFFFFFFFF},
      {true, {8}, true, S_OK, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    ResetFake();
    Fake().insert_event_at_load = c.insert_event;
    Fake().unit_categories = c.units;
    MakeAdapter(&BindFake);
    // The mode has to be set before Open, which decides there whether to query the units.
    adapter().set_server_mode(c.server_mode);
    EXPECT_EQ(adapter().Open(), c.expected);
    EXPECT_EQ(adapter().state(), AdapterState::kAttached);
    EXPECT_EQ(Fake().attached_unit.UnitCategory, 8u);
    EXPECT_EQ(Fake().attached_unit.UnitId, c.attached);
    EXPECT_EQ(Fake().Count("QueryUnits"), c.server_mode ? 0u : 1u);
    adapter_.reset();
    EXPECT_EQ(Fake().live_blocks, 0);
  }
}

// Each step fails in turn, and Close must undo exactly what succeeded before it. A failed Init
// leaves nothing to undo, so Close gives S_FALSE; after any later failure Terminate is still owed.
TEST_F(OpenCloseTest, EachFailingStepGivesEFailWithItsCode) {
  for (const char* step : {"Init", "EnumBSPs", "BSPLoad", "QueryUnits", "BSPAttach"}) {
    ResetFake();
    Fake().fail[step] = 0x0A0B;
    errors_.ClearErrors();
    MakeAdapter(&BindFake);
    EXPECT_EQ(adapter().Open(), E_FAIL) << step;
    EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x0A0B}})) << step;
    // The steps that worked are undone by the next Close.
    const bool opened = std::string(step) != "Init";
    EXPECT_EQ(adapter().Close(), opened ? S_OK : S_FALSE) << step;
    EXPECT_EQ(Fake().Count("Terminate"), opened ? 1u : 0u) << step;
    // A failed BSPLoad is counted as a call but needs no unload. For that step the sum is 1 - 1 =
    // 0, for EnumBSPs 0 - 0 = 0, and for QueryUnits and BSPAttach 1 - 0 = 1.
    EXPECT_EQ(Fake().Count("BSPUnload"), Fake().Count("BSPLoad") - (std::string(step) == "BSPLoad")) << step;
    EXPECT_EQ(Fake().live_blocks, 0) << step;
  }
}

TEST_F(OpenCloseTest, AMissingFrameworkFailsOpenWithModuleNotFound) {
  MakeAdapter(&BindMissing);
  EXPECT_EQ(adapter().Open(), E_FAIL);
  // Win32 error 126 is "module not found"; it comes from binding the framework, before any BioAPI
  // call, so it is recorded as an HRESULT.
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{false, com::HRESULT_FROM_WIN32(126)}}));
  EXPECT_EQ(adapter().Close(), S_FALSE);
}

// Detach and unload failures are recorded but do not stop Close or change its result; only a
// failing Terminate gives E_FAIL, and the state becomes closed even then. The detach and unload
// failures stay set for the second Close, which is why 0x11 and 0x12 appear twice. Opening again
// does not clear the list.
TEST_F(OpenCloseTest, CloseReportsTerminateAloneAndRecordsEveryFailure) {
  ASSERT_EQ(adapter().Open(), S_OK);
  Fake().fail["BSPDetach"] = 0x11;
  Fake().fail["BSPUnload"] = 0x12;
  EXPECT_EQ(adapter().Close(), S_OK);
  ASSERT_EQ(adapter().Open(), S_OK);
  Fake().fail["Terminate"] = 0x13;
  EXPECT_EQ(adapter().Close(), E_FAIL);
  EXPECT_EQ(adapter().state(), AdapterState::kClosed);
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x11}, {true, 0x12}, {true, 0x11}, {true, 0x12},
                                                         {true, 0x13}}));
}

// One Open is not enough here: after a first Open the source is still empty, as
// OpensInOrderAndClosesOnce checks.
TEST_F(OpenCloseTest, TheSourceIsTheLoadedBspsDescription) {
  ASSERT_EQ(adapter().Open(), S_OK);
  ASSERT_EQ(adapter().Open(), S_OK);  // the second enumeration knows the loaded BSP
  Fake().fail["BSPDetach"] = 0x11;
  ASSERT_EQ(adapter().Close(), S_OK);
  EXPECT_EQ(errors_.last_source, u"Finger-vein BSP");
}

// A BSP_UUID setting replaces the default x64 BSP, and a successful Initialize overrides the
// setting. A later Initialize that fails falls back neither to the setting nor to the default. The
// choice shows at the next Open, so each step reopens before checking.
TEST_F(OpenCloseTest, TheBspComesFromInitializeOrBspUuid) {
  SetSetting(u"BSP_UUID", platform::registry::kRegBinary,
             std::vector<uint8_t>(std::begin(kVeinBspX86Uuid), std::end(kVeinBspX86Uuid)));
  ASSERT_EQ(adapter().Open(), S_OK);
  EXPECT_TRUE(LoadedIs(kVeinBspX86Uuid));

  // Text that does not parse keeps what was in force.
  EXPECT_EQ(adapter().Initialize(u"{57931AE4-nonsense}"), com::CO_E_CLASSSTRING);
  EXPECT_EQ(adapter().Initialize(u""), com::CO_E_CLASSSTRING);
  ASSERT_EQ(adapter().Open(), S_OK);
  EXPECT_TRUE(LoadedIs(kVeinBspX86Uuid));

  EXPECT_EQ(adapter().Initialize(u"{57931AE4-DF67-D544-80E3-64935D21B642}"), S_OK);
  ASSERT_EQ(adapter().Open(), S_OK);
  EXPECT_TRUE(LoadedIs(kVeinBspX64Uuid));
  EXPECT_EQ(adapter().Initialize(u"not a guid"), com::CO_E_CLASSSTRING);
  ASSERT_EQ(adapter().Open(), S_OK);
  EXPECT_TRUE(LoadedIs(kVeinBspX64Uuid));
}

TEST_F(OpenCloseTest, ABspUuidOfAnotherLengthIsMissing) {
  // A UUID has 16 bytes; these 8 are ignored as a whole and the default BSP is loaded.
  SetSetting(u"BSP_UUID", platform::registry::kRegBinary, std::vector<uint8_t>(8, 0x85));
  ASSERT_EQ(adapter().Open(), S_OK);
  EXPECT_TRUE(LoadedIs(kVeinBspX64Uuid));
}

// The callback finds its adapter through the context pointer and answers E_POINTER when that is
// null. With no insert event and only a category 2 unit, Open finds no sensor, so the second Open
// would return S_OK if the event sent in between had survived.
TEST_F(DeviceAdapterTest, BspEventsSetAndClearThePresentUnit) {
  EXPECT_EQ(DeviceAdapterCore::OnBspEvent(nullptr, 0, nullptr, nullptr, 1), static_cast<BioAPI_RETURN>(com::E_POINTER));
  Fake().insert_event_at_load = false;
  Fake().unit_categories = {2};
  ASSERT_EQ(adapter().Open(), S_FALSE);
  // Presence is read at the end of Open; events between Opens are cleared.
  EXPECT_EQ(DeviceAdapterCore::OnBspEvent(nullptr, 0, &adapter(), nullptr, 1), 0u);
  EXPECT_EQ(adapter().Open(), S_FALSE);
}

// Starts each test with an open adapter attached to unit 10. Controls() returns a copy, so a list
// taken earlier does not grow with later calls.
class SignalTest : public DeviceAdapterTest {
 protected:
  void SetUp() override { ASSERT_EQ(adapter().Open(), S_OK); }
  std::vector<ControlCall> Controls() const { return Fake().controls; }
};

// The first control addresses LED masks 1 and 2 together as 3, then the buzzer sounds, then one
// LED is set for the outcome. S_FALSE shares its LED with S_OK and differs only in the buzzer
// pattern: 0xFF01 is sent as the values 2, 0xFF and 1.
TEST_F(SignalTest, OnCompleteSignalsTheOutcome) {
  const struct {
    com::HRESULT result;
    uint32_t pattern;
    uint32_t led;
  } cases[] = {{S_OK, 2, 2}, {S_FALSE, 0xFF01, 2}, {E_FAIL, 0x7F02, 1}};
  for (const auto& c : cases) {
    Fake().controls.clear();
    EXPECT_EQ(adapter().OnComplete(c.result), S_OK);
    const auto controls = Controls();
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].code, kIndicatorControl);
    EXPECT_EQ(controls[0].input, Indicator(3, 0));
    EXPECT_EQ(controls[1].code, kBuzzerControl);
    EXPECT_EQ(controls[1].input, Buzzer(c.pattern)) << std::hex << c.result;
    EXPECT_EQ(controls[2].input, Indicator(c.led, 1));
    EXPECT_EQ(controls[2].unit, 10u);
  }
  EXPECT_TRUE(errors_.entries.empty()) << "controls record nothing";
}

TEST_F(SignalTest, BeepOffStopsTheBuzzerOnly) {
  SetSetting(u"BEEP", platform::registry::kRegDword, U32Bytes({0}));
  // BEEP is read during Open, so the adapter opened by SetUp must be reopened to see it.
  ASSERT_EQ(adapter().Open(), S_OK);
  Fake().controls.clear();
  EXPECT_EQ(adapter().OnComplete(S_OK), S_OK);
  EXPECT_EQ(Fake().ControlCodes(), (std::vector<uint32_t>{kIndicatorControl, kIndicatorControl}));
}

// The low bits 0x0704 of 0x10704 mark a control as unsupported. The first indicator fails, so the
// buzzer and second indicator of that signal are skipped, as is the whole next signal: one control
// in total for two calls. Signals are optional, so OnComplete still returns S_OK. Open lifts the
// block.
TEST_F(SignalTest, UnsupportedControlsAreNotSentAgainUntilOpen) {
  Fake().fail["ControlUnit"] = 0x10704;
  EXPECT_EQ(adapter().OnComplete(E_FAIL), S_OK);
  EXPECT_EQ(adapter().OnComplete(E_FAIL), S_OK);
  EXPECT_EQ(Fake().ControlCodes(), std::vector<uint32_t>{kIndicatorControl});
  Fake().fail.clear();
  ASSERT_EQ(adapter().Open(), S_OK);
  Fake().controls.clear();
  EXPECT_EQ(adapter().OnComplete(S_OK), S_OK);
  EXPECT_EQ(Fake().ControlCodes().size(), 3u);
  EXPECT_TRUE(errors_.entries.empty());
}

// The block is shared by all unit controls, whichever one met the code first. Unlike the signals,
// the evaluation call reports its failure and records an entry.
TEST_F(SignalTest, AFailedEvaluationCallAlsoStopsTheControls) {
  Fake().fail["ControlUnit"] = 0x704;
  EXPECT_EQ(adapter().SetEvaluationMode(), E_FAIL);
  Fake().controls.clear();
  EXPECT_EQ(adapter().OnComplete(S_OK), S_OK);
  EXPECT_TRUE(Fake().controls.empty());
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x704}}));
}

// Control 0x201 sends the switch followed by a 2, and control 0x202 reads the result back. Before
// the first read the code is 0xFFFFFFFF, which differs from 0xFFF, the value for a read that
// brought too few bytes. Bytes 2, 3, 0xFF and 4 give code 0x23F with 4 exclusions.
TEST_F(SignalTest, EvaluationSwitchAndResult) {
  EXPECT_EQ(adapter().SetEvaluationMode(), S_OK);
  adapter().set_evaluation_switch(1);
  EXPECT_EQ(adapter().SetEvaluationMode(), S_OK);
  const auto controls = Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].code, 0x201u);
  EXPECT_EQ(controls[0].input, (std::vector<uint8_t>{0, 2}));
  EXPECT_EQ(controls[1].input, (std::vector<uint8_t>{1, 2}));

  EXPECT_EQ(adapter().evaluation_code(), 0xFFFFFFFFu);
  Fake().control_outputs[0x202] = {2, 3, 0xFF, 4};
  EXPECT_EQ(adapter().ReadEvaluationResult(), S_OK);
  EXPECT_EQ(adapter().evaluation_code(), 0x23Fu);
  EXPECT_EQ(adapter().exclusions(), 4);
  EXPECT_TRUE(Fake().controls.back().input.empty()) << "an empty input, not a missing one";

  Fake().control_outputs[0x202] = {1, 1, 1};
  EXPECT_EQ(adapter().ReadEvaluationResult(), S_OK);
  EXPECT_EQ(adapter().evaluation_code(), 0xFFFu);
  EXPECT_EQ(adapter().exclusions(), -1);

  // Had this output been used, the code would be 0x111, so an unchanged 0xFFF shows that a failed
  // call is not parsed.
  Fake().control_outputs[0x202] = {1, 1, 1, 1};
  Fake().fail["ControlUnit"] = 0x0C;
  EXPECT_EQ(adapter().ReadEvaluationResult(), E_FAIL);
  EXPECT_EQ(adapter().evaluation_code(), 0xFFFu) << "the previous values stay";
}

class WaitTest : public SignalTest {};

TEST_F(WaitTest, AFingerEndsTheWait) {
  errors_.AddError(E_FAIL);
  EXPECT_EQ(adapter().WaitForDetectFinger(3000), S_OK);
  EXPECT_TRUE(errors_.entries.empty()) << "the wait clears the list";
  EXPECT_EQ(Fake().capture_timeouts, std::vector<int32_t>{3000});
  const auto controls = Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].input, Indicator(1, 0));
  EXPECT_EQ(controls[1].input, Indicator(2, 1));
}

// A capture that ends by itself also counts as a finger, but it hands over a BIR that the wait has
// no use for and must free.
TEST_F(WaitTest, ACaptureThatCompletesIsFreed) {
  Fake().capture = [](BioAPI_GUI_STATE_CALLBACK, void*, int32_t) -> BioAPI_RETURN { return 0; };
  EXPECT_EQ(adapter().WaitForDetectFinger(3000), S_OK);
  EXPECT_EQ(Fake().Count("FreeBIRHandle"), 1u);
}

// A timeout of 0 means no limit. The first three captures time out with 0x10E and are simply
// started again; the fourth sees state 5, the callback answers 2, and the resulting cancel code
// 0x118 counts as success. Expired slices leave no error entries.
TEST_F(WaitTest, ZeroWaitsInTenSecondSlices) {
  int left = 3;
  Fake().capture = [&left](BioAPI_GUI_STATE_CALLBACK callback, void* context, int32_t) -> BioAPI_RETURN {
    if (left-- > 0) return 0x10E;
    return AskState(callback, context, 5) == 2 ? 0x118 : 0;
  };
  EXPECT_EQ(adapter().WaitForDetectFinger(0), S_OK);
  EXPECT_EQ(Fake().capture_timeouts, (std::vector<int32_t>{10000, 10000, 10000, 10000}));
  EXPECT_TRUE(errors_.entries.empty());
}

// With a limit given, the timeout 0x10E is a failure and is not retried. Code 0x20023 gives
// S_FALSE yet is still recorded. Each wait clears the list first, so only its own entry remains.
TEST_F(WaitTest, CaptureFailuresGiveTheirResults) {
  const struct {
    BioAPI_RETURN code;
    com::HRESULT expected;
  } cases[] = {{0x10E, E_FAIL}, {0x20023, S_FALSE}, {0x0B, E_FAIL}};
  for (const auto& c : cases) {
    Fake().capture = [&c](BioAPI_GUI_STATE_CALLBACK, void*, int32_t) { return c.code; };
    Fake().capture_timeouts.clear();
    EXPECT_EQ(adapter().WaitForDetectFinger(3000), c.expected) << std::hex << c.code;
    EXPECT_EQ(Fake().capture_timeouts.size(), 1u);
    EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, c.code}}));
  }
  Fake().fail["SetGUICallbacks"] = 0x0D;
  EXPECT_EQ(adapter().WaitForDetectFinger(3000), E_FAIL);
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x0D}}));
}

TEST_F(WaitTest, CancelWithoutAWaitFails) { EXPECT_EQ(adapter().CancelWaitForDetectFinger(), E_FAIL); }

class MatchingTest : public SignalTest {
 protected:
  BioAPI_BIR sample_{};
  BioAPI_BIR stored_{};
};

// Captures for up to ten seconds, processes the result and passes ownership of the processed BIR
// to the caller. Success ends with LED mask 2 in mode 2 and buzzer pattern 1, not with the signal
// OnComplete(S_OK) gives.
TEST_F(MatchingTest, CaptureAndProcessGivesTheProcessedSampleOnly) {
  BioAPI_BIR_HANDLE processed = 0;
  EXPECT_EQ(adapter().CaptureAndProcess(1, processed), S_OK);
  EXPECT_NE(processed, 0);
  EXPECT_EQ(Fake().live_birs, 1) << "the captured BIR is freed, the processed one handed out";
  EXPECT_EQ(Fake().capture_timeouts, std::vector<int32_t>{10000});
  const auto controls = Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].input, Indicator(3, 0));
  EXPECT_EQ(controls[1].input, Indicator(2, 2));
  EXPECT_EQ(controls[2].input, Buzzer(1));
  --Fake().live_birs;  // the caller's to free
}

TEST_F(MatchingTest, AFailedProcessFreesTheCapture) {
  Fake().fail["Process"] = 0x10C;
  BioAPI_BIR_HANDLE processed = 0;
  EXPECT_EQ(adapter().CaptureAndProcess(1, processed), E_FAIL);
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x10C}}));
  EXPECT_EQ(Controls().back().input, Indicator(1, 1)) << "the failure signal";
}

// Here cancel code 0x118 means the capture was abandoned, whereas the finger wait takes it as a
// finger found. The last two controls match those of OnComplete(S_FALSE).
TEST_F(MatchingTest, ACancelledCaptureSignalsSFalseWithoutAnEntry) {
  Fake().capture = [](BioAPI_GUI_STATE_CALLBACK, void*, int32_t) -> BioAPI_RETURN { return 0x118; };
  BioAPI_BIR_HANDLE processed = 0;
  EXPECT_EQ(adapter().CaptureAndProcess(2, processed), S_FALSE);
  EXPECT_TRUE(errors_.entries.empty());
  const auto controls = Controls();
  EXPECT_EQ(controls[controls.size() - 2].input, Buzzer(0xFF01));
  EXPECT_EQ(controls.back().input, Indicator(2, 1));
}

// A mismatch is a successful call with matched set to false; E_FAIL is kept for a failing
// framework call. The requested level is translated before it reaches the BSP: 447 becomes 427,
// and 12345 becomes 2119, the threshold IdentifyMatch uses. VerifyMatch also fetches the
// evaluation result itself, so bytes 3, 2 and 0xFF appear as 0x32F.
TEST_F(MatchingTest, VerifyAsksTheBspsThresholdAndFreesWhatComesBack) {
  Fake().control_outputs[0x202] = {3, 2, 0xFF, 0};
  bool matched = false;
  EXPECT_EQ(adapter().VerifyMatch(sample_, stored_, 447, matched), S_OK);
  EXPECT_TRUE(matched);
  EXPECT_EQ(adapter().evaluation_code(), 0x32Fu);
  Fake().verify_result = BioAPI_FALSE;
  EXPECT_EQ(adapter().VerifyMatch(sample_, stored_, 12345, matched), S_OK);
  EXPECT_FALSE(matched);
  EXPECT_EQ(Fake().thresholds, (std::vector<BioAPI_FMR>{427, 2119}));
  Fake().fail["VerifyMatch"] = 0x10F;
  EXPECT_EQ(adapter().VerifyMatch(sample_, stored_, 447, matched), E_FAIL);
  EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{true, 0x10F}}));
}

TEST_F(MatchingTest, IdentifyReturnsThePopulationIndexesAtTheMiddleThreshold) {
  const BioAPI_BIR population[3]{};
  Fake().candidates = {{BioAPI_ARRAY_TYPE, 2}};
  std::vector<uint32_t> found;
  EXPECT_EQ(adapter().IdentifyMatch(sample_, population, 1, found), S_OK);
  EXPECT_EQ(found, std::vector<uint32_t>{2});
  EXPECT_EQ(Fake().thresholds, std::vector<BioAPI_FMR>{2119});
  EXPECT_EQ(Fake().identify_members, 3u);
  // An empty population is still passed to the framework, with a member count of 0, and finding
  // nobody is a success.
  Fake().candidates.clear();
  EXPECT_EQ(adapter().IdentifyMatch(sample_, {}, 1, found), S_OK);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(Fake().identify_members, 0u);
}

// One bad candidate list fails the whole call. With two members the valid indexes are 0 and 1, so
// 2 is refused. The framework call itself succeeded, so the entry is the adapter's own E_FAIL and
// not a BioAPI code.
TEST_F(MatchingTest, CandidatesOutsideThePopulationOrTheRequestFail) {
  const BioAPI_BIR population[2]{};
  const std::vector<std::pair<BioAPI_IDENTIFY_POPULATION_TYPE, uint32_t>> refused[] = {
      {{BioAPI_ARRAY_TYPE, 2}},                          // index past the members
      {{BioAPI_ARRAY_TYPE, 0}, {BioAPI_ARRAY_TYPE, 1}},  // more than the one asked for
      {{BioAPI_DB_TYPE, 0}},                             // not an array index
  };
  for (const auto& candidates : refused) {
    Fake().candidates = candidates;
    errors_.ClearErrors();
    // Starts with a leftover value to show that a refused call empties the list.
    std::vector<uint32_t> found{9};
    EXPECT_EQ(adapter().IdentifyMatch(sample_, population, 1, found), E_FAIL);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(errors_.entries, (std::vector<RecordedError>{{false, E_FAIL}}));
    EXPECT_EQ(Fake().live_blocks, 0) << "the candidates are given back";
  }
}

// The response pointer is checked before the context: with both null the answer is 0x105, with
// only the context missing 0x103. Response 3 lets the capture go on and 2 cancels it. State 1
// alone is not yet a finger, but state 5 is. The adapter need not be open for this.
TEST(DetectFingerStateCallbackTest, AnswersContinueUntilAFingerIsFound) {
  BioAPI_GUI_RESPONSE response = 0;
  EXPECT_EQ(DeviceAdapterCore::DetectFingerStateCallback(nullptr, 0, &response, 0, 0, nullptr), 0x103u);
  EXPECT_EQ(DeviceAdapterCore::DetectFingerStateCallback(nullptr, 0, nullptr, 0, 0, nullptr), 0x105u);
  RecordingErrors errors;
  DeviceAdapterCore adapter(&BindFake, errors);
  EXPECT_EQ(AskState(&DeviceAdapterCore::DetectFingerStateCallback, &adapter, 0), 3);
  EXPECT_EQ(AskState(&DeviceAdapterCore::DetectFingerStateCallback, &adapter, 1), 3);
  EXPECT_EQ(AskState(&DeviceAdapterCore::DetectFingerStateCallback, &adapter, 5), 2);
}

}  // namespace
}  // namespace torven::vein::testing
