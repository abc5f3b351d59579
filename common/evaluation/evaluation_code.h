// Filter evaluation codes and match-level thresholds, judged the same way by
// the finger-vein device adapter, the modality provider and the logon modules.
//
// A filter evaluation code packs three 4-bit evaluation levels: field 1 in
// bits 8-11, field 2 in bits 4-7, field 3 in bits 0-3. A field holds 0-3 (the
// level) or 15 (not evaluated); read back, 15 gives -1 and 4-14 give 0.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven {

// Level the sensor-side filter reported for one field: -1 not evaluated, 0-3.
using EvaluationLevel = int;

// The code made from three levels: -1 gives 15, 0-3 themselves, anything else 0.
uint32_t MakeEvaluationCode(EvaluationLevel a, EvaluationLevel b, EvaluationLevel c) noexcept;

// Outcome of judging a code.
enum class EvaluationJudgement : int { kReject = -1, kPass = 0, kWarn = 1 };

// Judges fields 1 and 2: both unevaluated pass; otherwise the smaller value
// decides (0 or below rejects, 1 warns, 2 or more passes).
EvaluationJudgement JudgeEvaluationCode(uint32_t code) noexcept;

// The enrolment judge: JudgeEvaluationCode's rule on fields 1 and 3.
EvaluationJudgement FilterVerdictOfLevels2And0(uint32_t code) noexcept;

// Judges field 2 alone: 15, 2 and 3 pass, every other value rejects.
EvaluationJudgement JudgeIdentifyEvaluationCode(uint32_t code) noexcept;

// The read-back value of field 1 (-1, 0-3).
EvaluationLevel FirstEvaluationField(uint32_t code) noexcept;

// The read-back value of bits 0-3 (-1, 0-3), which says whether the logon
// modules judge a verification's code at all.
EvaluationLevel GetFilterLevel0(uint32_t code) noexcept;

// The BioAPI FMR value the BSP `bsp_uuid` expects for `match_level`: the x86
// build's row holds the levels themselves, the x64 build's (also used for any
// other BSP) its own calibrated values; an unlisted level uses the middle one.
int32_t MatchLevelToThreshold(const BioAPI_UUID& bsp_uuid, int32_t match_level) noexcept;

// Match level whose threshold identification always asks for.
inline constexpr int32_t kIdentifyMatchLevel = 2072;

// The x86 build of the finger-vein BSP, {85b448bf-36a6-4843-b34b-bcdfef45d1d7}.
inline constexpr BioAPI_UUID kVeinBspX86Uuid = {0x85, 0xb4, 0x48, 0xbf, 0x36, 0xa6, 0x48, 0x43,
                                                0xb3, 0x4b, 0xbc, 0xdf, 0xef, 0x45, 0xd1, 0xd7};
// The x64 build, {e41a9357-67df-44d5-80e3-64935d21b642}.
inline constexpr BioAPI_UUID kVeinBspX64Uuid = {0xe4, 0x1a, 0x93, 0x57, 0x67, 0xdf, 0x44, 0xd5,
                                                0x80, 0xe3, 0x64, 0x93, 0x5d, 0x21, 0xb6, 0x42};

}  // namespace torven
