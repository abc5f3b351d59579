// How the logon modules judge the filter evaluation code of a capture that
// matched, and the screen message that goes with the verdict.
#pragma once

#include <cstdint>
#include <string>

namespace torven::logon {

struct FilterJudgement {
  bool match = true;            // false: the match is turned into a failure
  std::uint32_t message_id = 0;  // 0 none, else 901, 902 or 903
  std::int64_t argument = 0;    // the code (901, 902) or the excluded fingers (903)
};

// After a verification: ignored when level 0 reads 0; otherwise the judgement
// of levels 2 and 1 (reject: 902, warn: 901).
FilterJudgement JudgeVerificationFilter(std::uint32_t code);

// After an identification: level 1 rejects (902); otherwise a count of
// excluded fingers above 0 is reported (903).
FilterJudgement JudgeIdentificationFilter(std::uint32_t code, std::int32_t excluded_fingers);

// The message of a judgement from the module's strings; empty for none.
std::u16string FilterMessageText(const FilterJudgement& judgement);

}  // namespace torven::logon
