// The script form the driving programs share: steps and their line
// numbers, comments by the program's rule, a verb's text to the line's end.
#include "platform/ui/script_reader.h"

#include <gtest/gtest.h>

namespace torven::platform::ui {
namespace {

TEST(ScriptReaderTest, StepsKeepTheirLineNumbersAndWords) {
  const std::vector<ScriptLine> lines = ReadScriptLines(
      "# a logon\n\n  type 1502\tAlice  Example  \r\npress 1 # the button\r\n   \nwait", ScriptComments::kLineEnds);
  // Six lines give three steps. The comment, the empty line and the line of blanks yield none but
  // are still counted, hence the numbers 3, 4 and 6.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].verb, "type");
  EXPECT_EQ(lines[0].words, (std::vector<std::string>{"1502", "Alice", "Example"}));
  // The text after the first word, 1502, is taken from the line and not rejoined from `words`; the
  // blanks and carriage return at its end are dropped.
  EXPECT_EQ(lines[0].TextAfter(1), "Alice  Example") << "inner blanks of a text stay";
  // Skipping more words than the line has gives an empty text.
  EXPECT_EQ(lines[0].TextAfter(5), "");
  EXPECT_EQ(lines[1].number, 4);
  EXPECT_EQ(lines[1].words, (std::vector<std::string>{"1"}));
  EXPECT_EQ(lines[2].number, 6) << "a last line without its line feed";
  EXPECT_TRUE(lines[2].words.empty());
  EXPECT_EQ(ScriptProblem(lines[2].number, "no state"), "line 6: no state");
}

TEST(ScriptReaderTest, OnlyWholeLineCommentsLeaveAHashInATextAlone) {
  const std::string script = "#select 1\ntype 3 Pass#word\n";
  const std::vector<ScriptLine> whole = ReadScriptLines(script, ScriptComments::kWholeLines);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].number, 2);
  EXPECT_EQ(whole[0].TextAfter(1), "Pass#word");
  const std::vector<ScriptLine> ends = ReadScriptLines(script, ScriptComments::kLineEnds);
  ASSERT_EQ(ends.size(), 1u);
  // This rule cuts at the hash even inside a word, so a text containing one needs kWholeLines. The
  // first line is a comment under both rules.
  EXPECT_EQ(ends[0].TextAfter(1), "Pass");
}

}  // namespace
}  // namespace torven::platform::ui
