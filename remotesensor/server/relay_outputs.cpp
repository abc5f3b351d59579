/*
 * Rebuilds a reply's outputs as blocks the caller can own and free one by one. CopyDataOut is the
 * base step, used for BIR blocks and unit properties; candidates take their values through
 * CandidateValueOf. Each copy is built aside and stored through the caller's pointers only once
 * complete, so a failure frees the partial work and leaves the outputs alone.
 */
#include "remotesensor/server/relay_outputs.h"

#include <cstring>

#include "remotesensor/server/relay_memory.h"

namespace torven::remotesensor {
namespace {

void FreeIfSet(void* block) {
  if (block != nullptr) (void)RelayFree(block);
}

// The value a candidate's pointer refers to, in a block of its own.
void* CandidateValueOf(const BioAPI_CANDIDATE& candidate, bool& failed) {
  if (candidate.Type == BioAPI_DB_TYPE) {
    return RelayCopyBytes(candidate.BIR.BIRInDataBase, sizeof(BioAPI_UUID), failed);
  }
  if (candidate.Type == BioAPI_ARRAY_TYPE || candidate.Type == BioAPI_PRESET_ARRAY_TYPE) {
    return RelayCopyBytes(candidate.BIR.BIRInArray, sizeof(std::uint32_t), failed);
  }
  // An unknown type is no failure: the candidate is still handed out, with a null pointer.
  return nullptr;
}

}  // namespace

BioAPI_RETURN CopyDataOut(const BioAPI_DATA& from, BioAPI_DATA* to) {
  bool failed = false;
  std::uint8_t* copy = RelayCopyBytes(from.Data, from.Length, failed);
  if (failed) return kRelayMemoryError;
  to->Data = copy;
  // The length follows the copy, not the source: a source with null Data and Length 8 gives null
  // and 0, so a null pointer never goes out with a length.
  to->Length = copy != nullptr ? from.Length : 0;
  return BioAPI_OK;
}

BioAPI_RETURN CopyBIROut(const BioAPI_BIR& from, BioAPI_BIR* to) {
  BioAPI_BIR copy{};
  copy.Header = from.Header;
  if (CopyDataOut(from.BiometricData, &copy.BiometricData) != BioAPI_OK) return kRelayMemoryError;
  if (CopyDataOut(from.SecurityBlock, &copy.SecurityBlock) != BioAPI_OK) {
    FreeIfSet(copy.BiometricData.Data);
    return kRelayMemoryError;
  }
  *to = copy;
  return BioAPI_OK;
}

BioAPI_RETURN CopyUnitSchemasOut(const BioAPI_UNIT_SCHEMA* from, std::uint32_t count, BioAPI_UNIT_SCHEMA** to,
                                 std::uint32_t* number) {
  if (count == 0 || from == nullptr) {
    *to = nullptr;
    *number = 0;
    return BioAPI_OK;
  }
  auto* schemas = static_cast<BioAPI_UNIT_SCHEMA*>(RelayAllocate(sizeof(BioAPI_UNIT_SCHEMA) * count));
  if (schemas == nullptr) return kRelayMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    schemas[i] = from[i];
    // The structure assignment also copied the source's pointer, which belongs to the message. It
    // is cleared before the property gets a block of its own.
    schemas[i].UnitProperty = {};
    if (CopyDataOut(from[i].UnitProperty, &schemas[i].UnitProperty) != BioAPI_OK) {
      // Passing i frees the finished entries only: a failure at index 2 of 5 frees the properties
      // of 0 and 1, then the array.
      FreeUnitSchemasOut(schemas, i);
      return kRelayMemoryError;
    }
  }
  *to = schemas;
  *number = count;
  return BioAPI_OK;
}

BioAPI_RETURN CopyCandidatesOut(const BioAPI_CANDIDATE* from, std::uint32_t count, BioAPI_CANDIDATE** to,
                                std::uint32_t* number) {
  if (count == 0 || from == nullptr) {
    *to = nullptr;
    *number = 0;
    return BioAPI_OK;
  }
  auto* candidates = static_cast<BioAPI_CANDIDATE*>(RelayAllocate(sizeof(BioAPI_CANDIDATE) * count));
  if (candidates == nullptr) return kRelayMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    bool failed = false;
    candidates[i].Type = from[i].Type;
    candidates[i].FMRAchieved = from[i].FMRAchieved;
    void* value = CandidateValueOf(from[i], failed);
    if (failed) {
      FreeCandidatesOut(candidates, i);
      return kRelayMemoryError;
    }
    if (from[i].Type == BioAPI_DB_TYPE) {
      candidates[i].BIR.BIRInDataBase = static_cast<BioAPI_UUID*>(value);
    } else {
      candidates[i].BIR.BIRInArray = static_cast<std::uint32_t*>(value);
    }
  }
  *to = candidates;
  *number = count;
  return BioAPI_OK;
}

void FreeUnitSchemasOut(BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) FreeIfSet(schemas[i].UnitProperty.Data);
  FreeIfSet(schemas);
}

void FreeCandidatesOut(BioAPI_CANDIDATE* candidates, std::uint32_t count) {
  // BIRInArray serves for UUID candidates too, because both pointers are members of one union.
  for (std::uint32_t i = 0; i < count; ++i) FreeIfSet(candidates[i].BIR.BIRInArray);
  FreeIfSet(candidates);
}

}  // namespace torven::remotesensor
