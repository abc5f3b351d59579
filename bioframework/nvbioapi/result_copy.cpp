/*
 * Replaces blocks allocated by a provider with copies in framework memory and gives the originals
 * back through the provider's free function. The copies are put in place of the originals, in the
 * caller's structure or list pointer, and a failed copy leaves null there. Copying a BIR's data or
 * a candidate's value also wipes the provider's block. The list routines keep going after a
 * failure until the provider's nested blocks are handed back, and free the framework copies they
 * had already made.
 */
#include "bioframework/nvbioapi/result_copy.h"

#include <cstring>

#include "bioframework/nvbioapi/framework_memory.h"
#include "platform/secure_bytes.h"

namespace torven::bioframework {
namespace {

// The size of a candidate's value by its type; 0 for a type we do not know.
std::size_t CandidateValueSize(BioAPI_IDENTIFY_POPULATION_TYPE type) {
  switch (type) {
    case BioAPI_DB_TYPE:
      return sizeof(BioAPI_UUID);
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      return sizeof(std::uint32_t);
    default:
      return 0;
  }
}

// Copies `size` bytes of a provider block into framework memory, wipes the
// provider block and gives it back. Null when the allocation failed.
void* CopyWiped(void* block, std::size_t size, ProviderFree provider_free) {
  void* copy = CopyToFrameworkBlock(block, size);
  // Done even when the copy failed, and before the block goes back, since it belongs to the
  // provider again after that.
  platform::SecureWipe(block, size);
  ReturnToProvider(provider_free, block);
  return copy;
}

}  // namespace

void ReturnToProvider(ProviderFree provider_free, void* block) {
  if (provider_free != nullptr && block != nullptr) (void)provider_free(block);
}

BioAPI_RETURN CopyProviderData(BioAPI_DATA& data, bool wipe, ProviderFree provider_free) {
  void* block = data.Data;
  if (block == nullptr) {
    data.Length = 0;
    return BioAPI_OK;
  }
  if (data.Length == 0) {  // nothing to copy, but the block is still the provider's
    ReturnToProvider(provider_free, block);
    data.Data = nullptr;
    return BioAPI_OK;
  }
  void* copy = wipe ? CopyWiped(block, data.Length, provider_free) : CopyToFrameworkBlock(block, data.Length);
  // CopyWiped has already given the block back; a second return would free it twice.
  if (!wipe) ReturnToProvider(provider_free, block);
  data.Data = copy;
  if (copy == nullptr) {
    data.Length = 0;
    return BioAPIERR_MEMORY_ERROR;
  }
  return BioAPI_OK;
}

BioAPI_RETURN CopyProviderBir(BioAPI_BIR& bir, ProviderFree provider_free) {
  const BioAPI_RETURN result = CopyProviderData(bir.BiometricData, true, provider_free);
  if (result == BioAPI_OK) return CopyProviderData(bir.SecurityBlock, true, provider_free);
  // The security block was not reached. It goes back uncopied and the field is cleared, so the BIR
  // keeps no pointer to a provider block.
  ReturnToProvider(provider_free, bir.SecurityBlock.Data);
  bir.SecurityBlock = BioAPI_DATA{};
  return result;
}

BioAPI_RETURN CopyProviderCandidates(std::uint32_t count, BioAPI_CANDIDATE** candidates, ProviderFree provider_free) {
  BioAPI_CANDIDATE* provided = *candidates;
  BioAPI_RETURN error = BioAPI_OK;
  // Number of leading entries whose values were replaced by framework copies. If entry 2 of 4
  // fails, `cut` becomes 2: entry 3 is only returned to the provider, and the last loop frees the
  // copies in entries 0 and 1.
  std::uint32_t cut = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    BioAPI_CANDIDATE& candidate = provided[i];
    // Read through this member whatever the type is; the type only decides the size.
    void* value = candidate.BIR.BIRInArray;
    const std::size_t size = CandidateValueSize(candidate.Type);
    if (size == 0) {
      // The first error is the one reported, and `cut` must not move after it.
      if (error == BioAPI_OK) {
        error = BioAPIERR_FUNCTION_FAILED;
        cut = i;
      }
      ReturnToProvider(provider_free, value);  // a value of unknown size is still the provider's block
    } else if (error != BioAPI_OK || value == nullptr) {
      if (value != nullptr) platform::SecureWipe(value, size);
      ReturnToProvider(provider_free, value);
    } else {
      void* copy = CopyWiped(value, size, provider_free);
      candidate.BIR.BIRInArray = static_cast<std::uint32_t*>(copy);
      if (copy == nullptr) {
        error = BioAPIERR_MEMORY_ERROR;
        cut = i;
      }
    }
  }
  if (error == BioAPI_OK) {
    // The entries already point to the framework copies, so a plain byte copy of the array carries
    // them over. If it fails, `cut` still equals `count` and every value is freed below.
    auto* copy = static_cast<BioAPI_CANDIDATE*>(CopyToFrameworkBlock(provided, count * sizeof(BioAPI_CANDIDATE)));
    if (copy != nullptr) {
      ReturnToProvider(provider_free, provided);
      *candidates = copy;
      return BioAPI_OK;
    }
    error = BioAPIERR_MEMORY_ERROR;
  }
  for (std::uint32_t i = 0; i < cut; ++i) {
    if (CandidateValueSize(provided[i].Type) != 0) (void)FreeFrameworkBlock(provided[i].BIR.BIRInArray);
  }
  ReturnToProvider(provider_free, provided);
  *candidates = nullptr;
  return error;
}

BioAPI_RETURN CopyProviderUnitSchemas(std::uint32_t count, BioAPI_UNIT_SCHEMA** schemas, ProviderFree provider_free) {
  BioAPI_UNIT_SCHEMA* provided = *schemas;
  auto* copy = static_cast<BioAPI_UNIT_SCHEMA*>(CopyToFrameworkBlock(provided, count * sizeof(BioAPI_UNIT_SCHEMA)));
  BioAPI_RETURN result = copy != nullptr ? BioAPI_OK : BioAPIERR_MEMORY_ERROR;
  std::uint32_t copied = 0;
  for (; result == BioAPI_OK && copied < count; ++copied) {
    const BioAPI_DATA& property = provided[copied].UnitProperty;
    BioAPI_DATA& own = copy[copied].UnitProperty;
    // The byte copy brought the provider's pointer along; it is cleared before anything can fail,
    // so cleanup never takes it for a framework block.
    own = BioAPI_DATA{};
    if (property.Length == 0 || property.Data == nullptr) continue;
    own.Data = CopyToFrameworkBlock(property.Data, property.Length);
    if (own.Data == nullptr) {
      result = BioAPIERR_MEMORY_ERROR;
      break;
    }
    own.Length = property.Length;
  }
  if (result != BioAPI_OK && copy != nullptr) {
    // Stops at `copied`, because later entries still hold provider pointers. If entry 1 of 3
    // fails, only entry 0 is freed here.
    for (std::uint32_t i = 0; i < copied; ++i) (void)FreeFrameworkBlock(copy[i].UnitProperty.Data);
    (void)FreeFrameworkBlock(copy);
    copy = nullptr;
  }
  // Runs on success and failure alike, and before the array itself goes back, since the property
  // pointers are read from it.
  for (std::uint32_t i = 0; i < count; ++i) ReturnToProvider(provider_free, provided[i].UnitProperty.Data);
  ReturnToProvider(provider_free, provided);
  *schemas = copy;
  return result;
}

BioAPI_RETURN CopyProviderBfpList(std::uint32_t count, BioAPI_BFP_LIST_ELEMENT** list, ProviderFree provider_free) {
  BioAPI_BFP_LIST_ELEMENT* provided = *list;
  auto* copy =
      static_cast<BioAPI_BFP_LIST_ELEMENT*>(CopyToFrameworkBlock(provided, count * sizeof(BioAPI_BFP_LIST_ELEMENT)));
  // The elements are copied flat, so the array is the only block to return, whether or not the
  // copy succeeded.
  ReturnToProvider(provider_free, provided);
  *list = copy;
  return copy != nullptr ? BioAPI_OK : BioAPIERR_MEMORY_ERROR;
}

}  // namespace torven::bioframework
