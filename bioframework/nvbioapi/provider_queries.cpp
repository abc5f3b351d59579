/*
 * Asks a loaded provider for its units or BFPs and hands the caller copies in framework memory.
 * The two public functions only choose the entry point and the copy routine. The shared template
 * checks the arguments, finds and locks the provider, calls it, and lets the copy routine swap the
 * provider's blocks for framework ones. Once the pointers have passed their checks the outputs are
 * set to null and 0, and they are filled only after both the call and the copy succeeded.
 */
#include "bioframework/nvbioapi/provider_queries.h"

#include "bioapi/biospi.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/framework_state.h"
#include "bioframework/nvbioapi/result_copy.h"

namespace torven::bioframework {
namespace {

// QueryEntry: the provider's query entry point type; Copy: the copy routine
// for its output.
template <class Element, class QueryEntry, class Copy>
BioAPI_RETURN Query(const BioAPI_UUID* bsp_uuid, const char* entry_name, Element** output, std::uint32_t* count,
                    Copy copy) {
  FrameworkState& framework = Framework();
  if (const BioAPI_RETURN result = framework.life.CheckInitialized(); result != BioAPI_OK) return result;
  if (IsReadable(bsp_uuid, sizeof(BioAPI_UUID)) != BioAPI_OK) return BioAPIERR_INVALID_INPUT_POINTER;
  if (IsWritable(output, sizeof *output) != BioAPI_OK || IsWritable(count, sizeof *count) != BioAPI_OK) {
    return BioAPIERR_INVALID_OUTPUT_POINTER;
  }
  *output = nullptr;
  *count = 0;
  // Held until return: teardown takes this lock for writing before it frees the module, so the
  // entry points resolved below stay valid.
  BspRef provider;
  if (const BioAPI_RETURN result =
          framework.modules.FindBspByUuid(*bsp_uuid, LookupPurpose::kCalls, LockMode::kRead, provider);
      result != BioAPI_OK) {
    return result;
  }
  const platform::Module& module = *provider.record->module;
  auto* query = reinterpret_cast<QueryEntry>(ResolveEntry(module, entry_name));
  if (query == nullptr) return BioAPIERR_FUNCTION_NOT_SUPPORTED;
  Element* provided = nullptr;
  std::uint32_t provided_count = 0;
  if (const BioAPI_RETURN result = query(bsp_uuid, &provided, &provided_count); result != BioAPI_OK) return result;
  if (provided_count == 0 || provided == nullptr) return BioAPI_OK;
  // May be null when the provider lacks the entry point; ReturnToProvider then does nothing.
  auto* provider_free = reinterpret_cast<ProviderFree>(ResolveEntry(module, "BioSPI_Free"));
  if (const BioAPI_RETURN result = copy(provided_count, &provided, provider_free); result != BioAPI_OK) return result;
  *output = provided;
  *count = provided_count;
  return BioAPI_OK;
}

}  // namespace

BioAPI_RETURN QueryUnits(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_SCHEMA** schemas, std::uint32_t* count) {
  return Query<BioAPI_UNIT_SCHEMA, BioSPI_QueryUnits_t>(bsp_uuid, "BioSPI_QueryUnits", schemas, count,
                                                        CopyProviderUnitSchemas);
}

BioAPI_RETURN QueryBfps(const BioAPI_UUID* bsp_uuid, BioAPI_BFP_LIST_ELEMENT** list, std::uint32_t* count) {
  return Query<BioAPI_BFP_LIST_ELEMENT, BioSPI_QueryBFPs_t>(bsp_uuid, "BioSPI_QueryBFPs", list, count,
                                                            CopyProviderBfpList);
}

}  // namespace torven::bioframework
