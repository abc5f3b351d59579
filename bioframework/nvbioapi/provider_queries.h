// The two queries made by BSP UUID rather than by attachment: the units and
// the BFPs of a loaded provider. Each holds the provider's record for
// reading across the provider call and the copy, and resolves its entry
// points by name at each call.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

BioAPI_RETURN QueryUnits(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_SCHEMA** schemas, std::uint32_t* count);
BioAPI_RETURN QueryBfps(const BioAPI_UUID* bsp_uuid, BioAPI_BFP_LIST_ELEMENT** list, std::uint32_t* count);

}  // namespace torven::bioframework
