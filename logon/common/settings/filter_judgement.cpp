/*
 * Turns a filter evaluation code into a verdict, a message number and the value to print in that
 * message. Either judge fills a FilterJudgement, which FilterMessageText can then format; a
 * default-made one means that the match stands and nothing is shown.
 */
#include "logon/common/settings/filter_judgement.h"

#include "common/evaluation/evaluation_code.h"
#include "logon/common/module_resources.h"
#include "logon/common/text/format_pattern.h"

namespace torven::logon {

FilterJudgement JudgeVerificationFilter(std::uint32_t code) {
  // Tested first, so a level 0 of 0 keeps the match whatever the other levels hold.
  if (GetFilterLevel0(code) == 0) return {};
  switch (JudgeEvaluationCode(code)) {
    case EvaluationJudgement::kReject: return {false, kIdsFilterRejected, code};
    case EvaluationJudgement::kWarn: return {true, kIdsFilterWarning, code};
    case EvaluationJudgement::kPass: break;
  }
  return {};
}

FilterJudgement JudgeIdentificationFilter(std::uint32_t code, std::int32_t excluded_fingers) {
  // A rejection wins over the count, so excluded fingers go unreported when the code itself
  // rejects.
  if (JudgeIdentifyEvaluationCode(code) == EvaluationJudgement::kReject) return {false, kIdsFilterRejected, code};
  if (excluded_fingers >= 1) return {true, kIdsFilterExcluded, excluded_fingers};
  return {};
}

std::u16string FilterMessageText(const FilterJudgement& judgement) {
  if (judgement.message_id == 0) return {};
  const PatternArgument argument = judgement.argument;
  return FormatPattern(LoadModuleString(judgement.message_id), {&argument, 1});
}

}  // namespace torven::logon
