// Comparing template records: the decision follows the score's rate and the
// threshold, score 0 (a replayed template) never matches, negative
// thresholds are refused, and the enrolment choice keeps the capture the
// others agree with.
#include "veinprovider/imaging/template_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "tests/veinprovider/imaging/feature_patterns.h"
#include "veinprovider/imaging/feature_matching.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"
#include "veinprovider/imaging/score_fmr_table.h"

namespace torven::imaging::testing {
namespace {

// A processed template record that owns its data.
struct TemplateRecord {
  // The record below points into this buffer, so it must not be resized or replaced once the
  // constructor has run.
  std::vector<std::uint8_t> data;
  BioAPI_BIR record{};

  // Sizes the buffer for the feature and purpose, writes the template into it, then fills the
  // header fields. The check is an EXPECT because gtest's ASSERT macros return from the function
  // and cannot be used in a constructor.
  TemplateRecord(const Picture& picture, BioAPI_BIR_PURPOSE purpose) {
    const VeinFeature feature = ToFeature(picture);
    data.resize(TemplateDataLength(feature.width, feature.height, purpose));
    EXPECT_EQ(WriteTemplateData(feature, data, purpose), 0);
    record.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
    record.Header.Format = {kTemplateFormatOwner, kSizedFormat};
    record.Header.Purpose = purpose;
    record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.data()};
  }
  // A member-wise copy would keep pointing at the source's data and dangle once the source is
  // gone.
  TemplateRecord(const TemplateRecord&) = delete;
};

// Cuts the middle 64 columns out of a wider picture, as the enrolment template of a capture needs.
// The reported size is received but not used, since the target already has its fixed width.
Picture Centre64(const Picture& picture) {
  Picture crop = Blank(64);
  int w = 0, h = 0;
  EXPECT_EQ(CropCentre64(picture.pixels, picture.width, kPatternRows, crop.pixels, w, h), 0);
  return crop;
}

// Runs the matcher directly on the features, without records or thresholds. Tests take this score
// as the expected value for what CompareTemplates derives from the records.
int Score(const Picture& probe, const Picture& reference) {
  const VeinFeature p = ToFeature(probe), r = ToFeature(reference);
  return MatchVeinFeatures(p.vein, p.background, p.width, p.height, r.vein, r.background, r.width, r.height);
}

class CompareTemplatesTest : public ::testing::Test {
 protected:
  // Must stay declared before the enrolled record: members are initialised in declaration order,
  // and the record is built from this picture.
  const Picture finger = VeinCurves(64, 101);
  const TemplateRecord enrolled{finger, BioAPI_PURPOSE_ENROLL};
};

TEST_F(CompareTemplatesTest, IdenticalTemplateNeverMatches) {
  // Score 0 only comes from a copy of the stored template.
  const TemplateRecord replay{finger, BioAPI_PURPOSE_VERIFY};
  ComparisonResult result;
  // Preset to true, so the test passes only if the call itself writes false.
  result.match = true;
  // The threshold is the largest 32-bit value, and the achieved rate of 0 lies below it. The
  // comparison of rate and threshold alone would give a match, so the refusal has to come from the
  // score being 0.
  ASSERT_EQ(CompareTemplates(&replay.record, &enrolled.record, 0x7FFFFFFF, false, result), 0);
  EXPECT_FALSE(result.match);
  EXPECT_EQ(result.achieved_fmr, 0);
}

TEST_F(CompareTemplatesTest, NegativeThresholdsAreRefused) {
  const TemplateRecord probe{Moved(finger, 64, 2, 1, 30, 7), BioAPI_PURPOSE_VERIFY};
  // The smallest negative values and the lowest possible one, so that no single negative number is
  // let through as a special case.
  for (const std::int32_t threshold : {-1, -2, INT_MIN}) {
    ComparisonResult result;
    EXPECT_EQ(CompareTemplates(&probe.record, &enrolled.record, threshold, false, result), kTemplateInvalidData)
        << threshold;
    EXPECT_FALSE(result.match);
  }
}

TEST_F(CompareTemplatesTest, DecisionFollowsTheRateOfTheScore) {
  const std::vector<Picture> probes = {Moved(finger, 64, 3, -2, 40, 1), Moved(finger, 100, 21, 1, 60, 2),
                                       Moved(finger, 128, 30, 2, 250, 3), RandomPicture(96, 102)};
  for (const Picture& picture : probes) {
    const TemplateRecord probe{picture, BioAPI_PURPOSE_VERIFY};
    const int score = Score(picture, finger);
    // Score 0 is refused whatever the threshold, so the plain rule tested below holds only for
    // positive scores.
    ASSERT_GT(score, 0);
    // The score is the index into the table, and the entry is the rate the comparison must report.
    const std::int32_t fmr = ScoreToFmrTable[static_cast<std::size_t>(score)];
    for (const std::int32_t threshold : {0, 427, 2119, 21447, 214139, 0x7FFFFFFF}) {
      ComparisonResult result;
      ASSERT_EQ(CompareTemplates(&probe.record, &enrolled.record, threshold, false, result), 0);
      EXPECT_EQ(result.achieved_fmr, fmr);
      EXPECT_EQ(result.match, fmr <= threshold) << "score " << score << " threshold " << threshold;
    }
  }
  // The loop takes its expectations from the same table and matcher as the code under test. These
  // two cases fix the outcome itself: at 2119 the moved copy matches and the random picture does
  // not.
  const TemplateRecord same_finger{probes[0], BioAPI_PURPOSE_VERIFY};
  const TemplateRecord other_finger{probes[3], BioAPI_PURPOSE_VERIFY};
  ComparisonResult result;
  ASSERT_EQ(CompareTemplates(&same_finger.record, &enrolled.record, 2119, false, result), 0);
  EXPECT_TRUE(result.match);
  ASSERT_EQ(CompareTemplates(&other_finger.record, &enrolled.record, 2119, false, result), 0);
  EXPECT_FALSE(result.match);
}

// The requested rate is a bound the finger may reach: a threshold equal to
// the achieved rate passes, the table's next lower rate does not.
TEST_F(CompareTemplatesTest, AThresholdEqualToTheAchievedRatePasses) {
  for (const Picture& picture : {Moved(finger, 64, 3, -2, 40, 1), Moved(finger, 128, 30, 2, 250, 3)}) {
    const TemplateRecord probe{picture, BioAPI_PURPOSE_VERIFY};
    const std::int32_t fmr = ScoreToFmrTable[static_cast<std::size_t>(Score(picture, finger))];
    // Relies on the table being in ascending order. Neighbouring scores can share a rate, so the
    // search goes to the first equal entry: with rates 5, 9, 9, 14 and an achieved 9 it lands on
    // the first 9, and the entry before it is 5.
    const auto first_equal = std::lower_bound(ScoreToFmrTable.begin(), ScoreToFmrTable.end(), fmr);
    // Without a lower entry, stepping back from the start of the table would be undefined.
    ASSERT_NE(first_equal, ScoreToFmrTable.begin());
    const std::int32_t next_lower = *std::prev(first_equal);
    struct Case {
      std::int32_t threshold;
      bool match;
    };
    for (const Case& c : {Case{fmr, true}, Case{next_lower, false}}) {
      ComparisonResult result;
      ASSERT_EQ(CompareTemplates(&probe.record, &enrolled.record, c.threshold, false, result), 0);
      EXPECT_EQ(result.match, c.match) << "achieved " << fmr << " threshold " << c.threshold;
    }
  }
}

TEST_F(CompareTemplatesTest, EvaluationGivesStructureAndMarginClasses) {
  const Picture moved = Moved(finger, 96, 16, 1, 40, 9);
  const TemplateRecord probe{moved, BioAPI_PURPOSE_VERIFY};
  const int score = Score(moved, finger);
  for (const std::int32_t threshold : {0, 2119, 21447, 0x7FFFFFFF}) {
    ComparisonResult result;
    ASSERT_EQ(CompareTemplates(&probe.record, &enrolled.record, threshold, true, result), 0);
    EXPECT_GE(result.probe_class, 0);
    EXPECT_LE(result.probe_class, 3);
    EXPECT_GE(result.reference_class, 0);
    EXPECT_LE(result.reference_class, 3);
    // The margin is measured from the score where the clamped threshold's run starts in the table.
    // Thresholds 0 and 0x7FFFFFFF are treated as 427 and 214139 here, while 2119 and 21447 pass
    // unchanged.
    const int level_score = FindRunStart(std::clamp(threshold, 427, 214139), ScoreToFmrTable, 0, kMaxScore);
    // A negative class from the classifier is reported as 0.
    EXPECT_EQ(result.margin_class, std::max(0, ClassifyScoreMargin(score, level_score))) << threshold;
  }
  // A pattern without any vein has no structure to classify.
  const TemplateRecord blank{Blank(64), BioAPI_PURPOSE_VERIFY};
  ComparisonResult result;
  // The same blank probe fails with evaluation and succeeds without it, so structure is a
  // condition only when the classes are asked for.
  EXPECT_EQ(CompareTemplates(&blank.record, &enrolled.record, 2119, true, result), kTemplateInternalError);
  EXPECT_EQ(CompareTemplates(&blank.record, &enrolled.record, 2119, false, result), 0);
}

TEST_F(CompareTemplatesTest, RecordErrorsArePassedOn) {
  TemplateRecord probe{Moved(finger, 64, 1, 1, 10, 4), BioAPI_PURPOSE_VERIFY};
  ComparisonResult result;
  EXPECT_EQ(CompareTemplates(nullptr, &enrolled.record, 2119, false, result), kTemplateInternalError);
  probe.record.Header.Format.FormatType = 0x0103;
  EXPECT_EQ(CompareTemplates(&probe.record, &enrolled.record, 2119, false, result), kTemplateUnsupportedFormat);
  // Puts the valid format back, so that the next error comes from the length alone.
  probe.record.Header.Format.FormatType = kSizedFormat;
  probe.record.BiometricData.Length = 300;
  EXPECT_EQ(CompareTemplates(&probe.record, &enrolled.record, 2119, false, result), kTemplateInvalidRecord);
}

// Three captures of a finger: enrolment cut and companion template.
struct Capture {
  // The record type has no copy constructor, so captures cannot be copied either; the tests pass
  // them around by pointer.
  TemplateRecord enroll, companion;
  explicit Capture(const Picture& picture)
      : enroll(Centre64(picture), BioAPI_PURPOSE_ENROLL), companion(picture, BioAPI_PURPOSE_VERIFY) {}
};

// Hands over the three enrolment records and then the three companions in the same order. The
// returned index is a position in that order, which lets callers compare it with the place of an
// outlier. The records are passed as pointers, so the captures must outlive the call.
EnrollmentChoice Select(const std::array<const Capture*, 3>& captures, bool evaluate) {
  return SelectEnrollTemplate({&captures[0]->enroll.record, &captures[1]->enroll.record, &captures[2]->enroll.record},
                              {&captures[0]->companion.record, &captures[1]->companion.record,
                               &captures[2]->companion.record},
                              kDefaultEnrollThreshold, evaluate);
}

TEST(SelectEnrollTemplateTest, ChoosesAmongConsistentCapturesAndRefusesDisagreement) {
  const Picture finger = VeinCurves(100, 201);
  const Capture a(Moved(finger, 100, 0, 0, 30, 1)), b(Moved(finger, 100, 2, 1, 30, 2)),
      c(Moved(finger, 100, -2, -1, 30, 3));
  const Capture other1(RandomPicture(100, 202)), other2(RandomPicture(100, 203));

  const EnrollmentChoice consistent = Select({&a, &b, &c}, true);
  // Index -1 stands for a refusal; 0 to 2 name the chosen capture.
  EXPECT_GE(consistent.index, 0);
  EXPECT_GE(consistent.margin_class, 1);
  EXPECT_GE(consistent.structure_class, 0);

  // The outlier is never chosen; the other two agree with each other.
  for (int outlier = 0; outlier < 3; ++outlier) {
    std::array<const Capture*, 3> captures = {&a, &b, &c};
    // One position at a time is replaced, so the result cannot depend on where the odd capture
    // stands.
    captures[static_cast<std::size_t>(outlier)] = &other1;
    const EnrollmentChoice choice = Select(captures, false);
    EXPECT_GE(choice.index, 0) << outlier;
    EXPECT_NE(choice.index, outlier);
  }

  // No two captures agree here, so there is none to prefer.
  EXPECT_EQ(Select({&a, &other1, &other2}, false).index, -1);
}

TEST(SelectEnrollTemplateTest, AnUnreadableRecordRefusesTheEnrolment) {
  const Picture finger = VeinCurves(100, 301);
  const Capture a(finger), b(Moved(finger, 100, 1, 0, 20, 5));
  Capture broken(Moved(finger, 100, 0, 1, 20, 6));
  // Only the companion is damaged, and the other two captures agree with each other. An outlier
  // would be passed over in that situation, but a record that cannot be read refuses the whole
  // enrolment.
  broken.companion.record.BiometricData.Length = 10;
  EXPECT_EQ(Select({&a, &b, &broken}, false).index, -1);
}

}  // namespace
}  // namespace torven::imaging::testing
