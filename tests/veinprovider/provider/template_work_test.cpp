// Template creation from capture records and the three-capture enrolment,
// over simulated fingers and a scripted capture guide.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/veinprovider/provider/provider_work_fixture.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/enrollment.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/record_work.h"

namespace torven::veinprovider::testing {
namespace {

// The tests that need disagreeing fingers use 12 and 13 beside this one.
constexpr std::uint64_t kFinger = 11;

class TemplateWorkTest : public ProviderWorkTest {
 protected:
  BioAPI_BIR Fetch(BioAPI_BIR_HANDLE handle) {
    BioAPI_BIR copy{};
    EXPECT_EQ(sessions_->FetchRecord(kHandle, handle, copy), BioAPI_OK);
    return copy;
  }
  // Works on a copy held in an OwnedBir for the length of the call; only the length leaves, and
  // the stored record stays where it is.
  std::uint32_t DataLength(BioAPI_BIR_HANDLE handle) {
    OwnedBir copy;
    EXPECT_EQ(sessions_->FetchRecord(kHandle, handle, copy.get()), BioAPI_OK);
    return copy.get().BiometricData.Length;
  }

  // Placement 0 of the finger, one complete image pair; tests that need a different placement
  // simulate their own.
  std::vector<std::uint8_t> pair_ = SimulatedPair(kFinger, 0);
};

TEST_F(TemplateWorkTest, PurposeTypeAndFormRulesOfCreateTemplateAndProcess) {
  struct Row {
    const char* what;
    bool create;  // create-template, else process
    BioAPI_BIR_PURPOSE purpose;
    BioAPI_BIR_DATA_TYPE type;
    BioAPI_RETURN expected;
  };
  // Each failing row breaks one rule and keeps the others. A purpose that belongs to the other
  // call, such as 1 for create or 3 for process, gives 0x01000115; purposes 6 and 0 give
  // 0x01000117; an already processed record gives 0x0100010F.
  const std::vector<Row> rows = {
      {"create from a verification capture", true, 1, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, 0x01000115},
      {"create from purpose 6", true, 6, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, 0x01000117},
      {"create from a processed record", true, 3, BioAPI_BIR_DATA_TYPE_PROCESSED, 0x0100010F},
      {"process an enrolment capture", false, 3, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, 0x01000115},
      {"process purpose 0", false, 0, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, 0x01000117},
      {"process a processed record", false, 1, BioAPI_BIR_DATA_TYPE_PROCESSED, 0x0100010F},
      {"create", true, 3, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, BioAPI_OK},
      {"process", false, 2, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, BioAPI_OK},
  };
  for (const Row& row : rows) {
    BioAPI_BIR_HANDLE capture = StoreCapture(pair_, row.purpose, row.type);
    const BioAPI_INPUT_BIR input = ByHandle(capture);
    BioAPI_BIR_HANDLE made = 0;
    const BioAPI_RETURN result = row.create ? CreateTemplateRecord(*sessions_, kHandle, &input, made)
                                            : ProcessRecord(*sessions_, kHandle, &input, made);
    EXPECT_EQ(result, row.expected) << row.what;
    // The capture itself is one live record, so success means two and a refusal means one. Both
    // are freed before the next row, or its count would start too high.
    EXPECT_EQ(LiveRecords().size(), result == BioAPI_OK ? 2u : 1u) << row.what << ": nothing left behind";
    if (made != 0) {
      EXPECT_EQ(sessions_->FreeRecord(kHandle, made), BioAPI_OK);
    }
    EXPECT_EQ(sessions_->FreeRecord(kHandle, capture), BioAPI_OK);
  }

  BioAPI_BIR_HANDLE made = 0;
  // An input naming a database entry is refused for its form alone, before any record is looked
  // up.
  const BioAPI_INPUT_BIR other_form{BioAPI_DATABASE_ID_INPUT, {}};
  EXPECT_EQ(ProcessRecord(*sessions_, kHandle, &other_form, made), 0x0100010Fu);
  // All records were freed above, so 40 names nothing in the session, and the session list's own
  // code comes through unchanged.
  BioAPI_BIR_HANDLE unknown = 40;
  const BioAPI_INPUT_BIR missing = ByHandle(unknown);
  EXPECT_EQ(ProcessRecord(*sessions_, kHandle, &missing, made), 0x0100011Cu);

  OwnedBir foreign;
  FillBirHeader(foreign.get().Header, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, 1, nullptr);
  // Only the second number differs from the format accepted further down, so the refusal with
  // 0x01000113 is about the format and not the data, which is a full pair.
  foreign.get().Header.Format = {0x0037, 0x0103};
  ASSERT_TRUE(AttachBirData(foreign.get(), pair_));
  // The input points at foreign instead of copying it, so the changes made to the record below are
  // seen through the same input.
  const BioAPI_INPUT_BIR whole{BioAPI_FULLBIR_INPUT, {.BIR = &foreign.get()}};
  EXPECT_EQ(ProcessRecord(*sessions_, kHandle, &whole, made), 0x01000113u);

  foreign.get().Header.Format = {0x0037, 0x0104};
  // With the format now accepted, the check reaches the data, which is one byte short of a pair.
  ASSERT_TRUE(AttachBirData(foreign.get(), std::vector<std::uint8_t>(pair_.begin(), pair_.end() - 1)));
  EXPECT_EQ(ProcessRecord(*sessions_, kHandle, &whole, made), 0x0100010Fu) << "not one image pair";
  EXPECT_TRUE(LiveRecords().empty());
}

// Raw, intermediate and processed exclude each other: a capture that also
// names another level is malformed and makes no template.
TEST_F(TemplateWorkTest, OnlyACaptureOfOneProcessingLevelMakesATemplate) {
  // The combined types below are initialised in braces, which accept the int that the OR yields
  // only when it is a constant fitting the narrower type; hence constexpr.
  constexpr BioAPI_BIR_DATA_TYPE kIntermediate = BioAPI_BIR_DATA_TYPE_INTERMEDIATE;
  constexpr BioAPI_BIR_DATA_TYPE kRaw = BioAPI_BIR_DATA_TYPE_RAW;
  constexpr BioAPI_BIR_DATA_TYPE kProcessed = BioAPI_BIR_DATA_TYPE_PROCESSED;
  struct Row {
    BioAPI_BIR_DATA_TYPE type;
    BioAPI_RETURN expected;
  };
  const Row rows[] = {{kIntermediate, BioAPI_OK},
                      {kIntermediate | kProcessed, 0x0100010F},
                      {kRaw | kIntermediate, 0x0100010F},
                      {kRaw | kIntermediate | kProcessed, 0x0100010F}};
  for (const Row& row : rows) {
    // Both calls are tried with a purpose they accept, so the processing level alone decides the
    // outcome.
    for (const bool create : {true, false}) {
      const BioAPI_BIR_PURPOSE purpose = create ? BioAPI_PURPOSE_ENROLL : BioAPI_PURPOSE_VERIFY;
      BioAPI_BIR_HANDLE capture = StoreCapture(pair_, purpose, row.type);
      const BioAPI_INPUT_BIR input = ByHandle(capture);
      BioAPI_BIR_HANDLE made = 0;
      EXPECT_EQ(create ? CreateTemplateRecord(*sessions_, kHandle, &input, made)
                       : ProcessRecord(*sessions_, kHandle, &input, made),
                row.expected)
          << "type " << int{row.type} << (create ? ", create" : ", process");
      // The handle stays 0 when nothing was made, and then there is no record to free.
      if (made != 0) EXPECT_EQ(sessions_->FreeRecord(kHandle, made), BioAPI_OK);
      EXPECT_EQ(sessions_->FreeRecord(kHandle, capture), BioAPI_OK);
    }
  }
}

TEST_F(TemplateWorkTest, TemplatesHaveTheSizedLayoutOfTheirPurpose) {
  const BioAPI_BIR_HANDLE enrol = StoreTemplate(kFinger, 0, BioAPI_PURPOSE_ENROLL);
  const BioAPI_BIR_HANDLE verify = StoreTemplate(kFinger, 0, BioAPI_PURPOSE_VERIFY);
  EXPECT_EQ(DataLength(enrol), 512u);
  const std::uint32_t verify_length = DataLength(verify);
  // The three lengths allowed are 2 + 256 x 2, 2 + 256 x 3 and 2 + 256 x 4. Any of them passes,
  // and the actual length is printed when none fits.
  EXPECT_TRUE(verify_length == 514 || verify_length == 770 || verify_length == 1026) << verify_length;
  BioAPI_BIR_HEADER header{};
  ASSERT_EQ(sessions_->FetchHeader(kHandle, verify, header), BioAPI_OK);
  EXPECT_EQ(header.Type, BioAPI_BIR_DATA_TYPE_PROCESSED);
  EXPECT_EQ(header.Purpose, BioAPI_PURPOSE_VERIFY);
  EXPECT_EQ(header.Quality, 100);
}

// The two-plane formats (the x86 build's own) hold 64 x 32 planes for every
// purpose, so their verification templates read back and match.
TEST_F(TemplateWorkTest, TwoPlaneFormatTemplatesAre512BytesForEveryPurpose) {
  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT two_plane{0x0037, 0x0102};
  const BioAPI_BIR_PURPOSE purposes[] = {BioAPI_PURPOSE_ENROLL, BioAPI_PURPOSE_VERIFY};
  BioAPI_BIR_HANDLE made[2]{};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> pair = SimulatedPair(kFinger, static_cast<std::uint32_t>(i));
    // The record is built here because the format has to be chosen through FillBirHeader. It
    // borrows the bytes of pair, which therefore has to live until the call below returns.
    BioAPI_BIR capture{};
    FillBirHeader(capture.Header, BioAPI_BIR_DATA_TYPE_INTERMEDIATE, purposes[i], &two_plane);
    capture.BiometricData = {static_cast<std::uint32_t>(pair.size()), pair.data()};
    const BioAPI_INPUT_BIR input{BioAPI_FULLBIR_INPUT, {.BIR = &capture}};
    // The first round makes the enrolment template from placement 0 and the second the
    // verification template from placement 1, so the match below compares two different pictures
    // of one finger.
    ASSERT_EQ(i == 0 ? CreateTemplateRecord(*sessions_, kHandle, &input, made[i])
                     : ProcessRecord(*sessions_, kHandle, &input, made[i]),
              BioAPI_OK);
    // One plane of 64 x 32 bits takes 256 bytes, and two take 512.
    EXPECT_EQ(DataLength(made[i]), 512u) << purposes[i];
  }
  const BioAPI_INPUT_BIR probe = ByHandle(made[1]);
  const BioAPI_INPUT_BIR reference = ByHandle(made[0]);
  MatchOutcome outcome;
  ASSERT_EQ(MatchProcessed(*sessions_, kHandle, 2119, &probe, &reference, outcome), BioAPI_OK);
  // The verdict is kept apart from the return code: BioAPI_OK only says that the comparison ran.
  EXPECT_EQ(outcome.result, BioAPI_TRUE);
}

TEST_F(TemplateWorkTest, SimulatedCapturesPassTheGateOnTheDefaultSettings) {
  // The settings are not part of the session but shared by the calls that follow, so they are
  // reset at the end to keep them from reaching other tests.
  LoadProviderSettings("NvVeinSP64.dll");
  ASSERT_TRUE(SettingsLoaded());
  for (std::uint32_t placement = 0; placement < 3; ++placement) {
    BioAPI_BIR_HANDLE capture = StoreCapture(SimulatedPair(kFinger, placement), BioAPI_PURPOSE_ENROLL);
    const BioAPI_INPUT_BIR input = ByHandle(capture);
    BioAPI_BIR_HANDLE made = 0;
    EXPECT_EQ(CreateTemplateRecord(*sessions_, kHandle, &input, made), BioAPI_OK) << placement;
  }
  // A frame without a finger (all light) is no placement.
  std::vector<std::uint8_t> empty(pair_.size(), 250);
  BioAPI_BIR_HANDLE capture = StoreCapture(empty, BioAPI_PURPOSE_ENROLL);
  const BioAPI_INPUT_BIR input = ByHandle(capture);
  BioAPI_BIR_HANDLE made = 0;
  EXPECT_NE(CreateTemplateRecord(*sessions_, kHandle, &input, made), BioAPI_OK);
  EXPECT_EQ(made, 0u);
  ResetProviderSettings();
}

// Runs the enrolment against a scripted guide, which supplies the image pairs, answers prompts and
// captures from queues, and logs what it was told to show or sound. Once an answer queue is empty,
// the guide goes on as if all were well.
class EnrollmentTest : public TemplateWorkTest {
 protected:
  // Placements are numbered from 0 in each call, so the same finger given three times yields three
  // different pictures of it, as a finger lifted and put back would.
  void ScriptPlacements(const std::vector<std::uint64_t>& fingers) {
    std::uint32_t placement = 0;
    for (std::uint64_t finger : fingers) guide_.pairs.push_back(SimulatedPair(finger, placement++));
  }
  BioAPI_RETURN Enroll(BioAPI_BIR_PURPOSE purpose = 3, BioAPI_BIR_PURPOSE companion = 1,
                       bool want_companion = false) {
    // The companion output is passed as null unless wanted, but the companion's purpose goes into
    // the request in both cases and is checked even then.
    return EnrollFromCaptures(guide_, *sessions_, kHandle, EnrollmentRequest{purpose, companion, nullptr, 5000},
                              EnrollmentOutputs{&new_template_, want_companion ? &companion_ : nullptr});
  }
  bool Logged(const std::string& entry) const {
    return std::find(guide_.log.begin(), guide_.log.end(), entry) != guide_.log.end();
  }

  ScriptedGuide guide_;
  BioAPI_BIR_HANDLE new_template_ = 0;
  BioAPI_BIR_HANDLE companion_ = 0;
};

TEST_F(EnrollmentTest, ThreeCapturesOfOneFingerGiveOneTemplateAndItsCompanion) {
  ScriptPlacements({kFinger, kFinger, kFinger});
  ASSERT_EQ(Enroll(3, 2, /*want_companion=*/true), BioAPI_OK);
  // Ordering the two handles keeps the check independent of which template was stored first.
  // Equality also proves that the three captures are no longer in the session.
  EXPECT_EQ(LiveRecords(), (std::vector<BioAPI_BIR_HANDLE>{std::min(new_template_, companion_),
                                                           std::max(new_template_, companion_)}));
  BioAPI_BIR_HEADER header{};
  ASSERT_EQ(sessions_->FetchHeader(kHandle, new_template_, header), BioAPI_OK);
  EXPECT_EQ(header.Purpose, BioAPI_PURPOSE_ENROLL);
  ASSERT_EQ(sessions_->FetchHeader(kHandle, companion_, header), BioAPI_OK);
  EXPECT_EQ(header.Purpose, BioAPI_PURPOSE_IDENTIFY);
  EXPECT_EQ(guide_.captures, 3);
  EXPECT_EQ(guide_.log.front(), "prompt 123");
  // Three captures need one first prompt, 123, and one prompt to place the finger again before
  // each of the other two.
  EXPECT_EQ(std::count(guide_.log.begin(), guide_.log.end(), "prompt 122"), 2);
  EXPECT_EQ(guide_.log.back(), "led 2=1");
  EXPECT_TRUE(Logged("buzzer 0,2"));
}

TEST_F(EnrollmentTest, EveryEndLeavesNoRecordBehind) {
  struct Row {
    const char* what;
    std::vector<std::uint64_t> fingers;
    std::deque<BioAPI_RETURN> prompts;
    std::deque<BioAPI_RETURN> captures;
    BioAPI_RETURN expected;
    const char* signal;
  };
  // An answer of 0 lets a step go on, so {0, 0, 0x01000118} passes two prompts and cancels at the
  // third, which is the second re-placement. The fingers listed are just those whose capture
  // succeeds. Cancelling sounds buzzer 128,1, while a time-out or disagreeing fingers sound 64,2.
  const std::vector<Row> rows = {
      {"cancel at the first prompt", {}, {0x01000118}, {}, 0x01000118, "buzzer 128,1"},
      {"cancel at the second re-placement", {kFinger, kFinger}, {0, 0, 0x01000118}, {}, 0x01000118, "buzzer 128,1"},
      {"cancel in the second capture", {kFinger}, {}, {0, 0x01000118}, 0x01000118, "buzzer 128,1"},
      {"time-out in the third capture", {kFinger, kFinger}, {}, {0, 0, 0x0100010E}, 0x0100010E, "buzzer 64,2"},
      {"three fingers disagree", {kFinger, 12, 13}, {}, {}, 0x501, "buzzer 64,2"},
  };
  for (const Row& row : rows) {
    // A new guide drops the last row's unused answers and its log, in which an earlier signal
    // could otherwise satisfy the check below.
    guide_ = ScriptedGuide{};
    ScriptPlacements(row.fingers);
    guide_.prompt_answers = row.prompts;
    guide_.capture_codes = row.captures;
    // The companion is requested too, so a failure has to leave neither template behind.
    EXPECT_EQ(Enroll(3, 1, true), row.expected) << row.what;
    EXPECT_TRUE(LiveRecords().empty()) << row.what;
    EXPECT_TRUE(Logged(row.signal)) << row.what;
  }
}

TEST_F(EnrollmentTest, PurposesAreCheckedBeforeAnythingIsShownOrCaptured) {
  struct Row {
    BioAPI_BIR_PURPOSE purpose, companion;
    BioAPI_RETURN expected;
  };
  // Only 3 is accepted as purpose, and only 1 or 2 as companion. The rows with 3 first fail on the
  // companion alone, although no companion output is passed.
  for (const Row& row : std::vector<Row>{{1, 1, 0x01000115}, {2, 1, 0x01000115}, {4, 1, 0x01000117},
                                         {5, 1, 0x01000117}, {3, 3, 0x01000115}, {3, 0, 0x01000117}}) {
    EXPECT_EQ(Enroll(row.purpose, row.companion), row.expected) << int(row.purpose) << "/" << int(row.companion);
  }
  // The guide is not renewed between rows, so one look at the end covers them all.
  EXPECT_TRUE(guide_.log.empty());
}

TEST_F(EnrollmentTest, ACancelledSessionCapturesNothing) {
  // The flag is set before enrolment starts, so it must be honoured as found; clearing it at the
  // start would lose a cancel that came early.
  ASSERT_EQ(sessions_->SetCancel(kHandle, true), BioAPI_OK);
  EXPECT_EQ(Enroll(), 0x01000118u);
  EXPECT_EQ(guide_.captures, 0);
}

TEST_F(EnrollmentTest, TheEvaluationSwitchRecordsTheChosenClasses) {
  // The switch belongs to the session and has to be set before enrolling, since the classes are
  // recorded along the way and read back from the session afterwards.
  ASSERT_EQ(sessions_->SetEvaluation(kHandle, EvaluationState{1, 3}), BioAPI_OK);
  ScriptPlacements({kFinger, kFinger, kFinger});
  ASSERT_EQ(Enroll(), BioAPI_OK);
  EvaluationBytes bytes{};
  ASSERT_EQ(sessions_->GetEvaluationBytes(kHandle, bytes), BioAPI_OK);
  EXPECT_LE(bytes[0], 3);
  // The array started out as zeros, so 0xFF here and in byte 3 must have come from the session.
  // Bytes 0 and 2 have to be 3 or less, which rules out 0xFF there.
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_LE(bytes[2], 3);
  EXPECT_EQ(bytes[3], 0xFF);
}

}  // namespace
}  // namespace torven::veinprovider::testing
