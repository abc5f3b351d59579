// What the finger-vein device adapter reads from the framework's outputs.
// Behind the relay these come from another PC, so every length, count and
// index is checked here before the adapter uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bioapi/bioapi_types.h"

namespace torven::vein {

// Result of the evaluation result control (0x202).
struct EvaluationResult {
  uint32_t code;        // filter evaluation code (three 4-bit fields)
  int32_t exclusions;   // registered fingers the filter excluded; -1 unknown
};

// The control's output bytes b0-b3 as signed levels; fewer than 4 bytes
// count as four 0xFF bytes (nothing evaluated, exclusions -1).
EvaluationResult ReadEvaluationOutput(const BioAPI_DATA& output) noexcept;

// The two BIR handles of the paired enrolment control (0x101).
struct EnrollPairHandles {
  BioAPI_BIR_HANDLE enroll;
  BioAPI_BIR_HANDLE auth;
};

// The enrolment handle at offset 0 and the authentication handle at offset 4;
// nothing when the output holds fewer than 8 bytes.
std::optional<EnrollPairHandles> ReadEnrollPairOutput(const BioAPI_DATA& output) noexcept;

// The population indexes (0-based) the identification's candidates select,
// in order. Nothing when there are more results than `max_candidates`, a
// candidate is not an array index, or an index is at or past `member_count`.
std::optional<std::vector<uint32_t>> ReadCandidateIndexes(const BioAPI_CANDIDATE* candidates,
                                                          uint32_t count, int32_t max_candidates,
                                                          uint32_t member_count);

}  // namespace torven::vein
