/*
 * Turns the framework's raw output buffers and candidate arrays into plain values, checking sizes
 * and pointers before reading them. A short evaluation output becomes an unknown result, while a
 * bad handle pair or candidate list gives nullopt. Nothing here frees framework memory; that stays
 * with the caller.
 */
#include "modalhub/VeinModality/adapter/adapter_outputs.h"

#include <array>
#include <cstring>

#include "common/evaluation/evaluation_code.h"
#include "platform/byte_order.h"

namespace torven::vein {
namespace {

// A null Data fails whatever Length says.
bool Holds(const BioAPI_DATA& data, uint32_t bytes) noexcept {
  return data.Data != nullptr && data.Length >= bytes;
}

uint32_t ReadU32(const void* data, size_t offset) noexcept {
  return platform::LoadLittleEndian32(static_cast<const uint8_t*>(data) + offset);
}

}  // namespace

EvaluationResult ReadEvaluationOutput(const BioAPI_DATA& output) noexcept {
  // The bytes are signed: 03 02 FF 00 gives the levels 3, 2 and -1 and 0 exclusions.
  std::array<int8_t, 4> level{-1, -1, -1, -1};
  if (Holds(output, level.size())) std::memcpy(level.data(), output.Data, level.size());
  return {MakeEvaluationCode(level[0], level[1], level[2]), level[3]};
}

std::optional<EnrollPairHandles> ReadEnrollPairOutput(const BioAPI_DATA& output) noexcept {
  if (!Holds(output, 8)) return std::nullopt;
  return EnrollPairHandles{static_cast<BioAPI_BIR_HANDLE>(ReadU32(output.Data, 0)),
                           static_cast<BioAPI_BIR_HANDLE>(ReadU32(output.Data, 4))};
}

std::optional<std::vector<uint32_t>> ReadCandidateIndexes(const BioAPI_CANDIDATE* candidates,
                                                          uint32_t count, int32_t max_candidates,
                                                          uint32_t member_count) {
  // Both sides widen to 64 bits; compared as uint32_t, a limit of -1 would become 4294967295 and
  // let every count through.
  if (int64_t{count} > int64_t{max_candidates}) return std::nullopt;
  if (count > 0 && candidates == nullptr) return std::nullopt;
  std::vector<uint32_t> indexes;
  indexes.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const BioAPI_CANDIDATE& candidate = candidates[i];
    if (candidate.Type != BioAPI_ARRAY_TYPE || candidate.BIR.BIRInArray == nullptr) return std::nullopt;
    const uint32_t index = *candidate.BIR.BIRInArray;
    // One index out of range rejects the whole list instead of being dropped from it.
    if (index >= member_count) return std::nullopt;
    indexes.push_back(index);
  }
  return indexes;
}

}  // namespace torven::vein
