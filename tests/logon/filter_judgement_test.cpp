/*
 * Pins down how a packed filter code becomes a verdict and how that verdict becomes text. Each
 * judge function takes the code and returns a match flag, a message number (0 for none) and an
 * argument. FilterMessageText then turns that result into what the user reads. The levels are hex
 * digits counted from the right, so 0x3F1 holds level 0 = 1, level 1 = F (not evaluated) and level
 * 2 = 3. The last test covers pattern filling on its own.
 */
#include "logon/common/settings/filter_judgement.h"

#include <gtest/gtest.h>

#include "common/evaluation/evaluation_code.h"
#include "logon/common/text/format_pattern.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven::logon {
namespace {

struct Case {
  std::uint32_t code;
  bool match;
  std::uint32_t message;
};

TEST(FilterJudgementTest, VerificationIsJudgedOnlyWhenLevelZeroIsSet) {
  const Case cases[] = {
      {0x331, true, 0},     // levels 3 and 3 pass silently
      {0x311, true, 901},   // a level of 1 warns
      {0x3F1, false, 902},  // level 1 not evaluated reads -1, which rejects
      {0xFF1, true, 0},     // nothing evaluated
      {0x200, true, 0},     // level 0 is 0: ignored whatever the others hold
      {0x00F, false, 902},  // level 0 not evaluated still counts as set
  };
  for (const Case& c : cases) {
    const FilterJudgement judged = JudgeVerificationFilter(c.code);
    EXPECT_EQ(judged.match, c.match) << std::hex << c.code;
    EXPECT_EQ(judged.message_id, c.message) << std::hex << c.code;
  }
  // A digit F reads as -1 and a 3 as itself, while a 7 reads as 0, the same as a level that was
  // never set.
  EXPECT_EQ(GetFilterLevel0(0xF), -1);
  EXPECT_EQ(GetFilterLevel0(0x7), 0);
  EXPECT_EQ(GetFilterLevel0(0x3), 3);
}

TEST(FilterJudgementTest, IdentificationLooksAtLevelOneAndTheExcludedFingers) {
  // Only the middle digit varies: 2, 3 and F match, 0 and 1 reject. An F passes here, although
  // 0x3F1 is rejected in verification.
  const Case cases[] = {{0x021, true, 0}, {0x0F1, true, 0}, {0x031, true, 0}, {0x011, false, 902}, {0x001, false, 902}};
  for (const Case& c : cases) {
    const FilterJudgement judged = JudgeIdentificationFilter(c.code, 0);
    EXPECT_EQ(judged.match, c.match) << std::hex << c.code;
    EXPECT_EQ(judged.message_id, c.message) << std::hex << c.code;
  }
  // The same code 0x021 passed silently with a count of 0. With 2 it still matches, but now brings
  // message 903 and hands the count on in the argument.
  const FilterJudgement excluded = JudgeIdentificationFilter(0x021, 2);
  EXPECT_TRUE(excluded.match);
  EXPECT_EQ(excluded.message_id, 903u);
  EXPECT_EQ(excluded.argument, 2);
}

class FilterMessageTest : public testing::LogonTest {};

TEST_F(FilterMessageTest, MessagesCarryTheCodeOrTheCount) {
  EXPECT_EQ(FilterMessageText(JudgeVerificationFilter(0x3F1)), u"フィルター条件に一致しました。(fc:000003f1)");
  EXPECT_EQ(FilterMessageText(JudgeIdentificationFilter(0x021, 2)),
            u"登録されている指のうち 2 本がフィルター条件に一致しました。");
  EXPECT_EQ(FilterMessageText(JudgeVerificationFilter(0x331)), u"");
}

TEST(FormatPatternTest, FillsKnownConversionsAndLeavesTheRestAsWritten) {
  // The -3 shows the hex width: %08x prints its low 32 bits, fffffffd, not sixteen digits.
  const PatternArgument number = std::int64_t{-3};
  const PatternArgument text = std::u16string_view(u"名前");
  struct Row {
    std::u16string_view pattern;
    std::vector<PatternArgument> arguments;
    std::u16string_view expected;
  };
  const Row rows[] = {
      {u"(fc:%08x)", {number}, u"(fc:fffffffd)"},
      {u"%d本 %5d|%-d", {number, number}, u"-3本    -3|%-d"},
      {u"%s/%s", {text}, u"名前/%s"},          // no argument left
      {u"%d", {text}, u"%d"},                  // an argument of the other kind
      {u"100%% %", {}, u"100% %"},
  };
  for (const Row& row : rows) EXPECT_EQ(FormatPattern(row.pattern, row.arguments), row.expected);
}

}  // namespace
}  // namespace torven::logon
