// The entry layer through the provider module's exports: the argument
// checks in their order and codes, the operation check before them, the
// fixed answers, and the first answer of the work behind them on a session
// without sensor and without records.
#include <gtest/gtest.h>

#include <functional>

#include "tests/veinprovider/provider/provider_module_fixture.h"

namespace torven::testing {
namespace {

// Not zero, so it passes the check for handle 0 and fails later, when the session is looked up.
constexpr BioAPI_HANDLE kUnknown = 0x00800077;
// The same code also answers handle 0 and an unknown session. A row that expects it on kHandle,
// which is attached, shows that the call got past the argument checks and stopped for want of a
// sensor.
constexpr BioAPI_RETURN kNoSensor = 0x0100011A;
// The answer when a record handle is looked up and not found; rows expecting it had arguments that
// all passed.
constexpr BioAPI_RETURN kNoSuchRecord = 0x0100011C;

// One row: the call is stored and made only when Run reaches it, and the text names the row in a
// failure.
struct Case {
  const char* what;
  std::function<BioAPI_RETURN()> call;
  BioAPI_RETURN expected;
};

// The session is attached with its sensor unit left out and no record is ever made in it. A call
// with good arguments therefore stops at a predictable point in the work behind the entry layer,
// either at the missing sensor or at the missing record.
class EntryLayerTest : public ProviderModuleTest {
 protected:
  EntryLayerTest() {
    EXPECT_EQ(Load(), BioAPI_OK);
    EXPECT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), BioAPI_OK);
  }
  ~EntryLayerTest() override { (void)Unload(); }

  // Rows run in order on one session, so what a row changes is there for the next. A failing row
  // does not stop the others.
  static void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  }

  // The two formats differ in their second number alone; 0x0104 is accepted and 0x0101 is refused
  // with 0x01000113.
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT good_format_{0x0037, 0x0104};
  BioAPI_BIR_BIOMETRIC_DATA_FORMAT bad_format_{0x0037, 0x0101};
  BioAPI_BIR_HANDLE out_ = 0;
  BioAPI_BIR_HANDLE audit_ = 0;
  // No record has been made, so handle 1 is well formed but names nothing.
  BioAPI_BIR_HANDLE record_ = 1;
  // The input for rows that should pass the input check: its pointer is set, and only the later
  // lookup of record 1 fails.
  BioAPI_INPUT_BIR by_handle_{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = &record_}};
  // This input and the next two each pair a known form with a null pointer, so each form's own
  // null check is reached.
  BioAPI_INPUT_BIR null_bir_{BioAPI_FULLBIR_INPUT, {.BIR = nullptr}};
  BioAPI_INPUT_BIR null_handle_{BioAPI_BIR_HANDLE_INPUT, {.BIRinBSP = nullptr}};
  BioAPI_INPUT_BIR null_db_{BioAPI_DATABASE_ID_INPUT, {.BIRinDb = nullptr}};
  // A form outside the three above, also with a null pointer. The entry layer lets it through and
  // the work behind it answers 0x0100010F.
  BioAPI_INPUT_BIR other_form_{9, {.BIR = nullptr}};
  BioAPI_BOOL result_ = 0;
  BioAPI_FMR fmr_ = 0;
  BioAPI_BIR member_{};
  // One member, which makes 1 the largest template count a call may state for this array.
  BioAPI_BIR_ARRAY_POPULATION array_{1, &member_};
  // The accepted population. The two after it point to the same array and differ in type alone, so
  // a refusal there can come only from the type.
  BioAPI_IDENTIFY_POPULATION population_{BioAPI_ARRAY_TYPE, {.BIRArray = &array_}};
  BioAPI_IDENTIFY_POPULATION preset_{BioAPI_PRESET_ARRAY_TYPE, {.BIRArray = &array_}};
  BioAPI_IDENTIFY_POPULATION database_{BioAPI_DB_TYPE, {.BIRArray = &array_}};
  // Claims one member but has no member pointer, so a stated count of 1 fits and the null pointer
  // is what gets refused.
  BioAPI_BIR_ARRAY_POPULATION no_members_{1, nullptr};
  BioAPI_IDENTIFY_POPULATION empty_array_{BioAPI_ARRAY_TYPE, {.BIRArray = &no_members_}};
  uint32_t count_ = 0;
  BioAPI_CANDIDATE* candidates_ = nullptr;
};

// The first row has a null output and a time-out of 0 besides its zero handle, and the handle's
// code wins, so that check comes first. For time-outs, 0 gives 0x0100010E and -5 gives 0x0100010B,
// while -1 and 5000 pass and the call goes on to the missing sensor.
TEST_F(EntryLayerTest, CaptureAndEnrollChecks) {
  ProviderEntries& p = sp();
  Run({
      {"capture, handle 0", [&] { return p.Capture(0, 1, 0, nullptr, nullptr, 0, nullptr); }, 0x0100011A},
      {"capture, unknown format", [&] { return p.Capture(kHandle, 1, 0, &bad_format_, &out_, -1, nullptr); },
       0x01000113},
      {"capture, no handle output", [&] { return p.Capture(kHandle, 1, 0, &good_format_, nullptr, -1, nullptr); },
       0x01000105},
      {"capture, time-out 0", [&] { return p.Capture(kHandle, 1, 0, nullptr, &out_, 0, nullptr); }, 0x0100010E},
      {"capture, time-out -5", [&] { return p.Capture(kHandle, 1, 0, nullptr, &out_, -5, nullptr); }, 0x0100010B},
      {"capture, unknown session", [&] { return p.Capture(kUnknown, 1, 0, nullptr, &out_, -1, nullptr); },
       0x0100011A},
      {"capture, session without sensor", [&] { return p.Capture(kHandle, 1, 0, &good_format_, &out_, -1, &audit_); },
       0x0100011A},
      {"enroll, unknown format",
       [&] { return p.Enroll(kHandle, 3, 0, &bad_format_, nullptr, &out_, nullptr, -1, nullptr, nullptr); },
       0x01000113},
      {"enroll, no template output",
       [&] { return p.Enroll(kHandle, 3, 0, nullptr, nullptr, nullptr, nullptr, -1, nullptr, nullptr); },
       0x01000105},
      {"enroll, time-out 0",
       [&] { return p.Enroll(kHandle, 3, 0, nullptr, nullptr, &out_, nullptr, 0, nullptr, nullptr); }, 0x0100010E},
      {"enroll", [&] { return p.Enroll(kHandle, 3, 0, nullptr, nullptr, &out_, nullptr, 5000, &audit_, nullptr); },
       kNoSensor},
  });
  // audit_ began as 0 and both calls that were given it failed, so this value was written although
  // no capture took place.
  EXPECT_EQ(audit_, static_cast<BioAPI_BIR_HANDLE>(0xFFFFFFFE)) << "no audit record";
}

// The first row passes nothing but nulls and is still answered for its handle. The rows with a bad
// format or no output use by_handle_, whose record does not exist, yet they get the argument's
// code and not kNoSuchRecord: the arguments are checked before the record is looked up. The last
// row has everything in order and so reaches that lookup.
TEST_F(EntryLayerTest, RecordInputChecks) {
  ProviderEntries& p = sp();
  Run({
      {"process, handle 0", [&] { return p.Process(0, nullptr, nullptr, nullptr); }, 0x0100011A},
      {"process, no input", [&] { return p.Process(kHandle, nullptr, nullptr, &out_); }, 0x01000104},
      {"process, form 3 without record", [&] { return p.Process(kHandle, &null_bir_, nullptr, &out_); },
       0x01000104},
      {"process, form 2 without handle", [&] { return p.Process(kHandle, &null_handle_, nullptr, &out_); },
       0x01000104},
      {"process, form 1 without id", [&] { return p.Process(kHandle, &null_db_, nullptr, &out_); }, 0x01000104},
      {"process, unknown format", [&] { return p.Process(kHandle, &by_handle_, &bad_format_, &out_); }, 0x01000113},
      {"process, no output", [&] { return p.Process(kHandle, &by_handle_, nullptr, nullptr); }, 0x01000105},
      {"process, other form reaches the work", [&] { return p.Process(kHandle, &other_form_, nullptr, &out_); },
       0x0100010F},
      {"create template, no output",
       [&] { return p.CreateTemplate(kHandle, &by_handle_, nullptr, nullptr, nullptr, nullptr, nullptr); },
       0x01000105},
      {"create template",
       [&] { return p.CreateTemplate(kHandle, &by_handle_, nullptr, &good_format_, &out_, nullptr, nullptr); },
       kNoSuchRecord},
  });
}

// A requested FMR of -1 or 0 is accepted and -2 is refused. The last row of verify ends with
// kNoSuchRecord although the session has no sensor either, so the reference record is looked up
// before a sensor is asked for.
TEST_F(EntryLayerTest, VerifyChecks) {
  ProviderEntries& p = sp();
  // Starts as 0, so that the value expected at the end can only have been written by a call.
  BioAPI_BIR_HANDLE adapted = 0;
  Run({
      {"verify match, no processed record",
       [&] { return p.VerifyMatch(kHandle, 0, nullptr, &by_handle_, nullptr, &result_, &fmr_, nullptr); },
       0x01000104},
      {"verify match, no reference",
       [&] { return p.VerifyMatch(kHandle, 0, &by_handle_, &null_bir_, nullptr, &result_, &fmr_, nullptr); },
       0x01000104},
      {"verify match, no result output",
       [&] { return p.VerifyMatch(kHandle, 0, &by_handle_, &by_handle_, &adapted, nullptr, &fmr_, nullptr); },
       0x01000105},
      {"verify match, no FMR output",
       [&] { return p.VerifyMatch(kHandle, 0, &by_handle_, &by_handle_, nullptr, &result_, nullptr, nullptr); },
       0x01000105},
      {"verify match, FMR -2",
       [&] { return p.VerifyMatch(kHandle, -2, &by_handle_, &by_handle_, nullptr, &result_, &fmr_, nullptr); },
       0x0100010B},
      {"verify match",
       [&] { return p.VerifyMatch(kHandle, -1, &by_handle_, &by_handle_, nullptr, &result_, &fmr_, nullptr); },
       kNoSuchRecord},
      {"verify, no reference",
       [&] { return p.Verify(kHandle, 0, nullptr, 0, nullptr, &result_, &fmr_, nullptr, -1, nullptr); }, 0x01000104},
      {"verify, no result output",
       [&] { return p.Verify(kHandle, 0, &by_handle_, 0, nullptr, nullptr, &fmr_, nullptr, -1, nullptr); },
       0x01000105},
      {"verify, time-out -7",
       [&] { return p.Verify(kHandle, 0, &by_handle_, 0, nullptr, &result_, &fmr_, nullptr, -7, nullptr); },
       0x0100010B},
      {"verify, FMR -2",
       [&] { return p.Verify(kHandle, -2, &by_handle_, 0, nullptr, &result_, &fmr_, nullptr, -1, nullptr); },
       0x0100010B},
      {"verify", [&] { return p.Verify(kHandle, 0, &by_handle_, 0, nullptr, &result_, &fmr_, nullptr, 10, nullptr); },
       kNoSuchRecord},
  });
  // The one row given this output is refused for its missing result pointer, so the value is set
  // even when the call fails its checks.
  EXPECT_EQ(adapted, static_cast<BioAPI_BIR_HANDLE>(0xFFFFFFFE)) << "no adapted record";
}

// The population has one member, so a stated total of 1 passes, 2 is refused with 0x0100010B and 0
// has a code of its own, 0x01000112. Both calls get good arguments in their last row but stop at
// different points: the match needs a processed record and finds none, while identify wants a
// capture and finds no sensor.
TEST_F(EntryLayerTest, IdentifyChecks) {
  ProviderEntries& p = sp();
  // Fixes the handle, the processed record and the 1 after binning, so a row shows only the
  // arguments it varies. The FMR comes last to have a default of 0, which all rows but one use.
  auto match = [&](const BioAPI_IDENTIFY_POPULATION* population, uint32_t total, BioAPI_BOOL binning,
                   uint32_t* count, BioAPI_CANDIDATE** candidates, int32_t timeout, BioAPI_FMR fmr = 0) {
    return p.IdentifyMatch(kHandle, fmr, &by_handle_, population, total, binning, 1, count, candidates, timeout);
  };
  Run({
      {"identify match, no population", [&] { return match(nullptr, 1, 0, &count_, &candidates_, -1); }, 0x01000104},
      {"identify match, preset population", [&] { return match(&preset_, 1, 0, &count_, &candidates_, -1); },
       0x0100010B},
      {"identify match, database population", [&] { return match(&database_, 1, 0, &count_, &candidates_, -1); },
       0x0100010B},
      {"identify match, no members", [&] { return match(&empty_array_, 1, 0, &count_, &candidates_, -1); },
       0x01000104},
      {"identify match, more templates than members",
       [&] { return match(&population_, 2, 0, &count_, &candidates_, -1); }, 0x0100010B},
      {"identify match, no result count", [&] { return match(&population_, 1, 0, nullptr, &candidates_, -1); },
       0x01000105},
      {"identify match, no candidates", [&] { return match(&population_, 1, 0, &count_, nullptr, -1); }, 0x01000105},
      {"identify match, time-out -2", [&] { return match(&population_, 1, 0, &count_, &candidates_, -2); },
       0x0100010B},
      {"identify match, time-out 0", [&] { return match(&population_, 1, 0, &count_, &candidates_, 0); },
       0x0100010E},
      {"identify match, no templates", [&] { return match(&population_, 0, 0, &count_, &candidates_, -1); },
       0x01000112},
      {"identify match, binning", [&] { return match(&population_, 1, 1, &count_, &candidates_, -1); }, 0x0100010B},
      {"identify match, FMR -3", [&] { return match(&population_, 1, 0, &count_, &candidates_, -1, -3); },
       0x0100010B},
      {"identify match (no time limit)", [&] { return match(&population_, 1, 0, &count_, &candidates_, -1); },
       kNoSuchRecord},
      {"identify, preset population",
       [&] { return p.Identify(kHandle, 0, 0, &preset_, 1, 0, 1, &count_, &candidates_, -1, nullptr); },
       0x0100010B},
      {"identify, no templates",
       [&] { return p.Identify(kHandle, 0, 0, &population_, 0, 0, 1, &count_, &candidates_, -1, nullptr); },
       0x01000112},
      {"identify",
       [&] { return p.Identify(kHandle, 0, 0, &population_, 1, 0, 1, &count_, &candidates_, -1, &audit_); },
       kNoSensor},
  });
}

// Gathers calls that need little or no work. Some are unsupported and answer 0x01000106, such as
// events, the preset population and opening a database; others answer 0 and need nothing set up,
// such as the indicator, the calibration and freeing null. A record handle is judged within its
// session: record 1 gives 0x0100011C on kHandle but 0x0100011A on kUnknown.
TEST_F(EntryLayerTest, HandlesCallbacksCancelAndFixedAnswers) {
  ProviderEntries& p = sp();
  // Captures nothing, as does the next one, so both convert to the plain function pointers
  // SetGUICallbacks takes.
  auto state = [](void*, BioAPI_GUI_STATE, BioAPI_GUI_RESPONSE*, BioAPI_GUI_MESSAGE, BioAPI_GUI_PROGRESS,
                  const BioAPI_GUI_BITMAP*) -> BioAPI_RETURN { return BioAPI_OK; };
  auto streaming = [](void*, const BioAPI_GUI_BITMAP*) -> BioAPI_RETURN { return BioAPI_OK; };
  // Real outputs for the rows about unknown records, which would otherwise be refused for a
  // missing output first.
  BioAPI_BIR bir{};
  BioAPI_BIR_HEADER header{};
  Run({
      {"callbacks, state only", [&] { return p.SetGUICallbacks(kHandle, nullptr, nullptr, state, nullptr); },
       0x01000104},
      {"callbacks, both", [&] { return p.SetGUICallbacks(kHandle, streaming, nullptr, state, nullptr); }, 0},
      {"callbacks taken away", [&] { return p.SetGUICallbacks(kHandle, nullptr, nullptr, nullptr, nullptr); }, 0},
      {"callbacks, handle 0", [&] { return p.SetGUICallbacks(0, nullptr, nullptr, nullptr, nullptr); }, 0x0100011A},
      {"record, handle 0", [&] { return p.GetBIRFromHandle(0, 1, &bir); }, 0x0100011A},
      {"record, no output", [&] { return p.GetBIRFromHandle(kHandle, 1, nullptr); }, 0x01000105},
      {"record, unknown", [&] { return p.GetBIRFromHandle(kHandle, 1, &bir); }, 0x0100011C},
      {"header, no output", [&] { return p.GetHeaderFromHandle(kHandle, 1, nullptr); }, 0x01000105},
      {"header, unknown", [&] { return p.GetHeaderFromHandle(kHandle, 1, &header); }, 0x0100011C},
      {"free handle, unknown", [&] { return p.FreeBIRHandle(kHandle, 1); }, 0x0100011C},
      {"free handle, unknown session", [&] { return p.FreeBIRHandle(kUnknown, 1); }, 0x0100011A},
      {"cancel, handle 0", [&] { return p.Cancel(0); }, 0x0100011A},
      {"cancel, idle", [&] { return p.Cancel(kHandle); }, 0},
      {"cancel, unknown session", [&] { return p.Cancel(kUnknown); }, 0x0100011A},
      {"control unit, handle 0", [&] { return p.ControlUnit(0, 0, 0x202, nullptr, nullptr); }, 0x0100011A},
      {"events", [&] { return p.EnableEvents(kHandle, 7); }, 0x01000106},
      {"import (refused by the host's restriction mode)",
       [&] { return p.Import(kHandle, nullptr, nullptr, nullptr, 1, nullptr); }, 0x08000806},
      {"preset population", [&] { return p.PresetIdentifyPopulation(kHandle, &population_); }, 0x01000106},
      {"database open", [&] { return p.DbOpen(kHandle, nullptr, 0, nullptr, nullptr); }, 0x01000106},
      {"database marker", [&] { return p.DbFreeMarker(kHandle, 3); }, 0},
      {"indicator", [&] { return p.SetIndicatorStatus(kHandle, 0, 1); }, 0},
      {"calibrate", [&] { return p.CalibrateSensor(kHandle, 100); }, 0},
      {"free null", [&] { return p.Free(nullptr); }, 0},
      {"schema, no output", [&] { return p.Util_GetBSPSchema(nullptr); }, 0x01000105},
  });
}

// The module is loaded and kHandle attached before the rows run, and no sensor is plugged in. The
// attach rows use handle 9 wherever the handle is not the point, so that one check at the end can
// tell whether any of them left a session behind.
TEST_F(EntryLayerTest, LoadAttachAndQueryChecks) {
  ProviderEntries& p = sp();
  BioAPI_UUID other{};
  BioAPI_UNIT_SCHEMA* schemas = nullptr;
  // The list is a real one of the stated length, so the refusal with 0x0100010B is for the number
  // of units and not for a missing list.
  const BioAPI_UNIT_LIST_ELEMENT five[5] = {};
  const BioAPI_UNIT_LIST_ELEMENT category_three[1] = {{3, BioAPI_DONT_INCLUDE}};
  // Used twice. Passed with a count of 0 it must be ignored, and the row is refused for its taken
  // handle; passed with a count of 1 its id of 5 is refused with 0x01000205.
  const BioAPI_UNIT_LIST_ELEMENT matcher_with_id[1] = {{BioAPI_CATEGORY_MATCHING_ALG, 5}};
  // Names a sensor unit that does not exist; the answer is the same 0x01000205 as for an empty
  // list with no sensor to pick.
  const BioAPI_UNIT_LIST_ELEMENT unknown_sensor[1] = {{BioAPI_CATEGORY_SENSOR, 0x1234}};
  Run({
      {"load, other provider", [&] { return p.BSPLoad(&other, EventRecorder::Handler, AcceptBfps, AcceptFree); },
       0x01000109},
      {"load, null callback", [&] { return p.BSPLoad(uuid(), EventRecorder::Handler, nullptr, AcceptFree); },
       0x01000104},
      {"load, no UUID", [&] { return p.BSPLoad(nullptr, EventRecorder::Handler, AcceptBfps, AcceptFree); },
       0x01000104},
      {"unload, other provider", [&] { return p.BSPUnload(&other); }, 0x01000109},
      {"attach, handle 0", [&] { return p.BSPAttach(uuid(), 0x20, nullptr, 0, 0); }, 0x0100011A},
      {"attach, five units", [&] { return p.BSPAttach(uuid(), 0x20, five, 5, 9); }, 0x0100010B},
      {"attach, no unit list", [&] { return p.BSPAttach(uuid(), 0x20, nullptr, 1, 9); }, 0x01000104},
      {"attach, category 3", [&] { return p.BSPAttach(uuid(), 0x20, category_three, 1, 9); }, 0x01000206},
      {"attach, other provider", [&] { return p.BSPAttach(&other, 0x20, nullptr, 0, 9); }, 0x01000109},
      {"attach, version 1.0", [&] { return p.BSPAttach(uuid(), 0x10, nullptr, 0, 9); }, 0x0100010A},
      {"attach, taken handle", [&] { return p.BSPAttach(uuid(), 0x20, matcher_with_id, 0, kHandle); }, 0x0100011A},
      {"attach, no sensor to pick", [&] { return p.BSPAttach(uuid(), 0x20, nullptr, 0, 9); }, 0x01000205},
      {"attach, unknown sensor", [&] { return p.BSPAttach(uuid(), 0x20, unknown_sensor, 1, 9); }, 0x01000205},
      {"attach, matcher with an id", [&] { return p.BSPAttach(uuid(), 0x20, matcher_with_id, 1, 9); }, 0x01000205},
      {"detach, handle 0", [&] { return p.BSPDetach(0); }, 0x0100011A},
      {"detach, unknown", [&] { return p.BSPDetach(kUnknown); }, 0x0100011A},
      {"query, no UUID", [&] { return p.QueryUnits(nullptr, &schemas, &count_); }, 0x01000104},
      {"query, no count output", [&] { return p.QueryUnits(uuid(), &schemas, nullptr); }, 0x01000105},
      {"query, other provider", [&] { return p.QueryUnits(&other, &schemas, &count_); }, 0x01000109},
      {"query, no sensors", [&] { return p.QueryUnits(uuid(), &schemas, &count_); }, 0},
  });
  // Having no sensors is not an error: the last query succeeds with a count of 0 and leaves the
  // schema pointer null, so there is no array to free.
  EXPECT_EQ(count_, 0u);
  EXPECT_EQ(schemas, nullptr);
  // Attaching 9 works now, which it would not if a refused attach had kept the handle; a taken
  // handle gives 0x0100011A.
  EXPECT_EQ(Attach(9, {{BioAPI_CATEGORY_MATCHING_ALG, BioAPI_DONT_INCLUDE}}), BioAPI_OK) << "9 was never made";
}

// After the unload, a second unload, an attach and a query answer 0x01000203. The capture answers
// 0x0100011A instead, because it looks for its session and the unload took that away.
TEST_F(EntryLayerTest, WithoutALoadThereIsNothingToAttachOrQuery) {
  ASSERT_EQ(Unload(), BioAPI_OK);
  BioAPI_UNIT_SCHEMA* schemas = nullptr;
  EXPECT_EQ(Unload(), 0x01000203u);
  EXPECT_EQ(Attach(kHandle, {{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_INCLUDE}}), 0x01000203u);
  EXPECT_EQ(sp().QueryUnits(uuid(), &schemas, &count_), 0x01000203u);
  EXPECT_EQ(sp().Capture(kHandle, 1, 0, nullptr, &out_, -1, nullptr), 0x0100011Au) << "the session went";
  // Shows that a full unload can be followed by a new load, and leaves the module loaded for the
  // unload in the destructor.
  ASSERT_EQ(Load(), BioAPI_OK);
}

// Unlike the fixture above it neither loads nor attaches, since the calls under test are to be
// refused before any of that matters.
class UnprovisionedEntryLayerTest : public ProviderModuleTest {
 protected:
  UnprovisionedEntryLayerTest() : ProviderModuleTest({.provisioned = false}) {}
};

// The arguments are bad on purpose. A zero handle would give 0x0100011A and a missing UUID
// 0x01000104, so getting 0x08000807 shows that the operation check ran before either was looked
// at.
TEST_F(UnprovisionedEntryLayerTest, TheOperationCheckComesBeforeTheArguments) {
  // A host program without a restriction mode may not use the provider.
  BioAPI_UNIT_SCHEMA* schemas = nullptr;
  // A valid output, like the schema pointer, so the null UUID is the only bad argument of the
  // query.
  uint32_t count = 0;
  EXPECT_EQ(sp().Capture(0, 1, 0, nullptr, nullptr, 0, nullptr), 0x08000807u);
  EXPECT_EQ(sp().Identify(0, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr), 0x08000807u);
  EXPECT_EQ(sp().QueryUnits(nullptr, &schemas, &count), 0x08000807u);
  // This call and the next differ in the control code alone. 0x101 goes through the operation
  // check, while 0x202 skips it and is answered for its zero handle, so the check depends on the
  // code and not just on the function.
  EXPECT_EQ(sp().ControlUnit(0, 0, 0x101, nullptr, nullptr), 0x08000807u);
  EXPECT_EQ(sp().ControlUnit(0, 0, 0x202, nullptr, nullptr), 0x0100011Au) << "no operation check";
  // Even a call with a fixed answer is checked: the provisioned fixture gets 0x01000106 from
  // EnableEvents, and here the refusal comes first.
  EXPECT_EQ(sp().EnableEvents(0, 0), 0x08000807u);
}

}  // namespace
}  // namespace torven::testing
