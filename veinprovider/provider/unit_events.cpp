/*
 * Builds the schema that describes a sensor unit and passes unit events on to the framework's
 * handler; an insert event carries such a schema, built afresh for that call.
 */
#include "veinprovider/provider/unit_events.h"

#include <cstring>

#include "veinprovider/provider/provider_identity.h"

namespace torven::veinprovider {
namespace {

constexpr char kVendor[] = "Nortavi, Ltd.";
constexpr char kSoftwareVersion[] = "2.0.0";
// These are the same three events that RaiseUnitEvent passes on, so this mask and its switch have
// to change together.
constexpr std::uint32_t kSupportedEvents =
    BioAPI_NOTIFY_INSERT_BIT | BioAPI_NOTIFY_REMOVE_BIT | BioAPI_NOTIFY_FAULT_BIT;

}  // namespace

BioAPI_UNIT_SCHEMA UnitSchemaOf(BioAPI_UNIT_ID unit_id) {
  // Zeroing first leaves every field that is not set below empty, UnitProperty among them.
  BioAPI_UNIT_SCHEMA schema{};
  std::memcpy(schema.BSPUuid, kIdentity.uuid, sizeof schema.BSPUuid);
  std::memcpy(schema.UnitManagerUuid, kIdentity.uuid, sizeof schema.UnitManagerUuid);
  schema.UnitId = unit_id;
  schema.UnitCategory = BioAPI_CATEGORY_SENSOR;
  std::strcpy(schema.VendorInformation, kVendor);
  schema.SupportedEvents = kSupportedEvents;
  std::strcpy(schema.SoftwareVersion, kSoftwareVersion);
  return schema;
}

void RaiseUnitEvent(BioSPI_EventHandler handler, const UnitEvent& event) {
  if (handler == nullptr) return;
  switch (event.event) {
    case BioAPI_NOTIFY_INSERT: {
      // The schema lives in this block, so the handler may use the pointer only until it returns.
      const BioAPI_UNIT_SCHEMA schema = UnitSchemaOf(event.unit_id);
      (void)handler(&kIdentity.uuid, event.unit_id, &schema, event.event);
      break;
    }
    case BioAPI_NOTIFY_REMOVE:
    case BioAPI_NOTIFY_FAULT:
      (void)handler(&kIdentity.uuid, event.unit_id, nullptr, event.event);
      break;
    default:
      break;
  }
}

}  // namespace torven::veinprovider
