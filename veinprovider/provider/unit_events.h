// Unit schemas and the unit events the provider raises towards the
// framework's event handler (BioSPI_EventHandler).
#pragma once

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/attach_session.h"

namespace torven::veinprovider {

// The unit schema of a sensor: the static template with `unit_id`. Its
// UnitProperty is empty, so the copy owns nothing.
BioAPI_UNIT_SCHEMA UnitSchemaOf(BioAPI_UNIT_ID unit_id);

// Calls `handler` with the provider's UUID, the unit id and, for insert, a
// unit schema of the unit (null for remove and fault). Other events and a
// missing handler do nothing; the handler's result is ignored.
void RaiseUnitEvent(BioSPI_EventHandler handler, const UnitEvent& event);

}  // namespace torven::veinprovider
