// Fuzz target of the device adapter's reading of the framework's outputs:
// any control output gives a code with no bits above 11 and exclusions of
// -128..127, a pair output is read only when it holds both handles, and
// candidate indexes are accepted only inside the population.
// Input: byte 0 the population size, byte 1 the maximum candidates (signed),
// then 5-byte candidates (type, u32 index LE); the whole input is also read
// as both control outputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modalhub/VeinModality/adapter/adapter_outputs.h"

namespace {

using namespace torven::vein;

void CheckControlOutputs(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);  // exact bounds for ASan
  const BioAPI_DATA output{static_cast<uint32_t>(size), copy.empty() ? nullptr : copy.data()};
  const EvaluationResult result = ReadEvaluationOutput(output);
  if (result.code > 0xFFF || result.exclusions < -128 || result.exclusions > 127) std::abort();
  if (ReadEnrollPairOutput(output).has_value() != (size >= 8)) std::abort();
}

void CheckCandidates(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const uint32_t members = data[0];
  const int32_t max = static_cast<int8_t>(data[1]);
  const std::size_t count = (size - 2) / 5;
  std::vector<uint32_t> indexes(count);
  std::vector<BioAPI_CANDIDATE> candidates(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* at = data + 2 + i * 5;
    std::memcpy(&indexes[i], at + 1, 4);
    candidates[i] = BioAPI_CANDIDATE{};
    candidates[i].Type = at[0];
    candidates[i].BIR.BIRInArray = &indexes[i];
  }
  const auto read = ReadCandidateIndexes(candidates.data(), static_cast<uint32_t>(count), max, members);
  if (!read) return;
  if (read->size() != count || static_cast<int64_t>(count) > max) std::abort();
  for (uint32_t index : *read) {
    if (index >= members) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckControlOutputs(data, size);
  CheckCandidates(data, size);
  return 0;
}
