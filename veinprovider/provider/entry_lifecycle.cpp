// Load, unload, attach, detach, unit query, the BSP schema and Free.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bioapi/biospi.h"
#include "platform/pointer_probe.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/entry_frame.h"
#include "veinprovider/provider/sensor_units.h"
#include "veinprovider/provider/unit_events.h"

namespace torven::veinprovider {
namespace {

using platform::IsCallablePointer;
using platform::IsReadablePointer;
using platform::IsWritablePointer;

constexpr std::uint32_t kMaxUnitListElements = 4;

bool IsUnitCategory(BioAPI_CATEGORY category) {
  return category == BioAPI_CATEGORY_SENSOR || category == BioAPI_CATEGORY_PROCESSING_ALG ||
         category == BioAPI_CATEGORY_MATCHING_ALG || category == BioAPI_CATEGORY_ARCHIVE;
}

// Runs before SelectUnit, which can therefore take any element that is not a sensor to be one of
// the other three known categories.
BioAPI_RETURN CheckUnitCategories(const BioAPI_UNIT_LIST_ELEMENT* units, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!IsUnitCategory(units[i].UnitCategory)) return kBspInvalidCategory;
  }
  return BioAPI_OK;
}

// The sensor an attach unit list selects (kNoSensor for none); a later
// sensor element overrides an earlier one. An empty list asks for any sensor.
BioAPI_RETURN SelectUnit(const BioAPI_UNIT_LIST_ELEMENT* units, std::uint32_t count,
                         const std::vector<BioAPI_UNIT_ID>& unit_list, BioAPI_UNIT_ID& selected) {
  const BioAPI_UNIT_LIST_ELEMENT any_sensor{BioAPI_CATEGORY_SENSOR, BioAPI_DONT_CARE};
  // An empty list is swapped for a one-element list, so the loop treats it like a caller's own.
  // any_sensor is declared at function scope because units points at it until the loop ends. With
  // no sensor known, an empty list therefore fails with kBspInvalidUnitId instead of attaching
  // without one.
  if (count == 0) {
    units = &any_sensor;
    count = 1;
  }
  selected = kNoSensor;
  for (std::uint32_t i = 0; i < count; ++i) {
    const BioAPI_UNIT_ID id = units[i].UnitId;
    if (units[i].UnitCategory != BioAPI_CATEGORY_SENSOR) {
      // Units of the other categories cannot be chosen: such an element passes only when it says
      // not to include one, and even "don't care" is refused.
      if (id != BioAPI_DONT_INCLUDE) return kBspInvalidUnitId;
    } else if (id == BioAPI_DONT_CARE) {
      if (unit_list.empty()) return kBspInvalidUnitId;
      selected = unit_list.front();
    } else if (id == BioAPI_DONT_INCLUDE) {
      selected = kNoSensor;
    } else {
      // A specific id must be in the provider's current list. With sensors 1 and 2 known, the
      // elements "don't care" then 2 select 1 first and end with 2; the elements 2 then "don't
      // include" end with kNoSensor.
      if (std::find(unit_list.begin(), unit_list.end(), id) == unit_list.end()) return kBspInvalidUnitId;
      selected = id;
    }
  }
  return BioAPI_OK;
}

// Probes the new session's sensor under its busy lock and records whether
// it answered; the session goes again when the sensor is busy elsewhere or
// the lock fails.
BioAPI_RETURN ProbeNewSession(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE handle,
                              BioAPI_UNIT_ID unit_id) {
  // The probe's answer does not decide the result: a sensor that does not respond is recorded as
  // such and the session stays. Only a failure to take or release the lock removes the session, so
  // a failed attach leaves no handle behind.
  BioAPI_RETURN result = sessions.TryBusyLock(handle);
  if (result == BioAPI_OK) {
    (void)sessions.SetSensorConnection(handle, ProbeSensor(unit_id), events);
    result = sessions.ReleaseBusyLock(handle);
  }
  if (result != BioAPI_OK) (void)sessions.RemoveSession(handle);
  return result;
}

// The detach signal (LED 1 off, LED 2 on), best effort: skipped while the
// sensor is busy elsewhere.
void SignalDetach(SessionList& sessions, PendingEvents& events, BioAPI_HANDLE handle) {
  BioAPI_UNIT_ID unit_id = kNoSensor;
  ConnectionState connection = ConnectionState::kUnknown;
  // The order of these tests matters. The busy lock is tried last, so every early return leaves it
  // untaken, and whoever gets past this block holds it and must release it below.
  if (sessions.GetUnitId(handle, unit_id) != BioAPI_OK || unit_id == kNoSensor ||
      sessions.GetConnection(handle, connection) != BioAPI_OK || connection != ConnectionState::kConnected ||
      sessions.TryBusyLock(handle) != BioAPI_OK) {
    return;
  }
  SetPilotLeds(sessions, events, handle, 1, 0);
  SetPilotLeds(sessions, events, handle, 2, 1);
  (void)sessions.ReleaseBusyLock(handle);
}

// These have static storage because the schema carries their addresses out to the caller, where
// they must outlive the call. They are shared by all callers and were not malloc'd, so they must
// not be passed to BioSPI_Free.
BioAPI_BIR_BIOMETRIC_DATA_FORMAT the_formats[4] = {kIdentity.formats[0], kIdentity.formats[1],
                                                   kIdentity.formats[2], kIdentity.formats[3]};
std::uint8_t the_empty_path[1] = {0};

}  // namespace
}  // namespace torven::veinprovider

using namespace torven::veinprovider;

extern "C" {

BioAPI_RETURN BioSPI_BSPLoad(const BioAPI_UUID* BSPUuid, BioSPI_EventHandler BioAPINotifyCallback,
                             BioSPI_BFP_ENUMERATION_HANDLER BFPEnumerationHandler,
                             BioSPI_MEMORY_FREE_HANDLER MemoryFreeHandler) {
  if (!IsReadablePointer(BSPUuid, sizeof *BSPUuid) || !IsCallablePointer(BioAPINotifyCallback) ||
      !IsCallablePointer(BFPEnumerationHandler) || !IsCallablePointer(MemoryFreeHandler)) {
    return kBspInvalidInputPointer;
  }
  if (!IsProviderUuid(BSPUuid)) return kBspInvalidUuid;
  // Declared outside the block so that the events outlive the module call: they are raised only
  // after its lock is gone, and a callback that enters the provider again does not meet a lock
  // held by this call.
  PendingEvents found_units;
  {
    ModuleCall call(/*write=*/true);
    if (!call.held()) return kBspInternalError;
    ModuleState& state = call.state();
    // A second loader in the process (the remote sensor relay's client)
    // shares the sessions; the first loader's callbacks stay.
    if (!state.loaded()) {
      // A failed creation returns before the callbacks and the load count are set, so this load
      // counts for nothing.
      state.sessions = SessionList::Create();
      if (!state.sessions) return call.Finish(kBspInternalError);
      state.callbacks = {BioAPINotifyCallback, BFPEnumerationHandler, MemoryFreeHandler};
    }
    // A failed listing is not a load error: the unit list keeps what it had and no events are
    // raised.
    if (const auto units = ListSensorUnits()) found_units = RefreshUnitList(state.SensorUnitList, *units);
    // Counted for later loaders too, so each load needs its own unload. After two loads the first
    // unload takes the count from 2 to 1 and keeps the sessions; the second one clears them.
    ++state.load_count;
    if (const BioAPI_RETURN result = call.Finish(BioAPI_OK); result != BioAPI_OK) return result;
  }
  // Each loader hears of the sensors there are now, once it may call back.
  for (const UnitEvent& event : found_units) RaiseUnitEvent(BioAPINotifyCallback, event);
  return BioAPI_OK;
}

BioAPI_RETURN BioSPI_BSPUnload(const BioAPI_UUID* BSPUuid) {
  if (!IsReadablePointer(BSPUuid, sizeof *BSPUuid)) return kBspInvalidInputPointer;
  if (!IsProviderUuid(BSPUuid)) return kBspInvalidUuid;
  ModuleCall call(/*write=*/true);
  if (!call.held()) return kBspInternalError;
  ModuleState& state = call.state();
  if (!state.loaded()) return call.Finish(kBspNotLoaded);
  if (state.load_count > 1) {
    --state.load_count;
    return call.Finish(BioAPI_OK);
  }
  // When clearing fails, the session list and the count of 1 stay as they are, so the unload can
  // be called again.
  if (!state.sessions->ClearSessions()) return call.Finish(kBspInternalError);
  state.sessions.reset();
  state.load_count = 0;
  return call.Finish(BioAPI_OK);
}

BioAPI_RETURN BioSPI_BSPAttach(const BioAPI_UUID* BSPUuid, BioAPI_VERSION Version,
                               const BioAPI_UNIT_LIST_ELEMENT* UnitList, uint32_t NumUnits, BioAPI_HANDLE BSPHandle) {
  // The checks are lambdas so that each runs only after the ones before it pass. The count is
  // bounded before it is multiplied into a size, and the list is probed before CheckUnitCategories
  // reads it; the order also decides which code a call with several bad arguments gets.
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return CheckAttachHandle(BSPHandle); },
      [&] { return NumUnits > kMaxUnitListElements ? kBspInvalidData : BioAPI_OK; },
      [&] {
        return IsReadablePointer(BSPUuid, sizeof *BSPUuid) && IsReadablePointer(UnitList, NumUnits * sizeof *UnitList)
                   ? BioAPI_OK
                   : kBspInvalidInputPointer;
      },
      [&] { return CheckUnitCategories(UnitList, NumUnits); },
      [&] { return IsProviderUuid(BSPUuid) ? BioAPI_OK : kBspInvalidUuid; },
      [&] { return Version == BioAPI_VERSION_2_0 ? BioAPI_OK : kBspIncompatibleVersion; });
  if (checked != BioAPI_OK) return checked;
  ModuleCall call;
  if (!call.held()) return kBspInternalError;
  ModuleState& state = call.state();
  if (!state.loaded()) return call.Finish(kBspNotLoaded);
  SessionList& sessions = *state.sessions;
  bool exists = false;
  // A handle already attached gets the same code as handle 0, and the existing session is left
  // alone.
  if (const BioAPI_RETURN found = sessions.Exists(BSPHandle, exists); found != BioAPI_OK || exists) {
    return call.Finish(found != BioAPI_OK ? found : kBspInvalidBspHandle);
  }
  BioAPI_UNIT_ID unit_id = kNoSensor;
  if (const BioAPI_RETURN selected = SelectUnit(UnitList, NumUnits, state.SensorUnitList, unit_id); selected != BioAPI_OK) {
    return call.Finish(selected);
  }
  // The session has to exist before the probe, because the busy lock and the connection state are
  // both reached through its handle.
  if (const BioAPI_RETURN added = sessions.CreateSession(BSPHandle, unit_id); added != BioAPI_OK) return call.Finish(added);
  // An attachment without a sensor is valid and has nothing to probe.
  if (unit_id == kNoSensor) return call.Finish(BioAPI_OK);
  return call.Finish(ProbeNewSession(sessions, call.events(), BSPHandle, unit_id));
}

BioAPI_RETURN BioSPI_BSPDetach(BioAPI_HANDLE BSPHandle) {
  if (const BioAPI_RETURN checked = CheckAttachHandle(BSPHandle); checked != BioAPI_OK) return checked;
  return OnSessions([&](SessionList& sessions, PendingEvents& events) {
    // Signalled before the removal, since the unit id, the connection and the busy lock are all
    // looked up through the session.
    SignalDetach(sessions, events, BSPHandle);
    // The framework drops the attachment whatever this answers.
    return sessions.RemoveSession(BSPHandle);
  });
}

BioAPI_RETURN BioSPI_QueryUnits(const BioAPI_UUID* BSPUuid, BioAPI_UNIT_SCHEMA** UnitSchemaArray,
                                uint32_t* NumberOfElements) {
  const OperationPermit permit = CheckOperation(kOpQueryUnits);
  if (permit.refusal != BioAPI_OK) return permit.refusal;
  const BioAPI_RETURN checked = FirstFailure(
      [&] { return IsReadablePointer(BSPUuid, sizeof *BSPUuid) ? BioAPI_OK : kBspInvalidInputPointer; },
      [&] {
        return IsWritablePointer(UnitSchemaArray, sizeof *UnitSchemaArray) &&
                       IsWritablePointer(NumberOfElements, sizeof *NumberOfElements)
                   ? BioAPI_OK
                   : kBspInvalidOutputPointer;
      },
      [&] { return IsProviderUuid(BSPUuid) ? BioAPI_OK : kBspInvalidUuid; });
  if (checked != BioAPI_OK) return checked;
  ModuleCall call;
  if (!call.held()) return kBspInternalError;
  const ModuleState& state = call.state();
  if (!state.loaded()) return call.Finish(kBspNotLoaded);
  *UnitSchemaArray = nullptr;
  *NumberOfElements = static_cast<uint32_t>(state.SensorUnitList.size());
  // No sensors is a success with a null array and a count of 0, so the caller has nothing to free.
  if (state.SensorUnitList.empty()) return call.Finish(BioAPI_OK);
  // One malloc'd block, which becomes the caller's and goes back through BioSPI_Free.
  auto* schemas = static_cast<BioAPI_UNIT_SCHEMA*>(std::malloc(state.SensorUnitList.size() * sizeof(BioAPI_UNIT_SCHEMA)));
  if (schemas == nullptr) return call.Finish(kBspInternalError);
  for (std::size_t i = 0; i < state.SensorUnitList.size(); ++i) schemas[i] = UnitSchemaOf(state.SensorUnitList[i]);
  *UnitSchemaArray = schemas;
  return call.Finish(BioAPI_OK);
}

BioAPI_RETURN BioSPI_Util_GetBSPSchema(BioAPI_BSP_SCHEMA* BSPSchema) {
  if (!IsWritablePointer(BSPSchema, sizeof *BSPSchema)) return kBspInvalidOutputPointer;
  // Filled in a zeroed local and copied out whole at the end, so fields not set below read as
  // zero.
  BioAPI_BSP_SCHEMA schema{};
  std::memcpy(schema.BSPUuid, kIdentity.uuid, sizeof schema.BSPUuid);
  std::strcpy(schema.BSPDescription, "Biometric Service Provider for Finger Vein Module: Nortavi K-7");
  schema.Path = the_empty_path;
  schema.SpecVersion = BioAPI_VERSION_2_0;
  std::strcpy(schema.ProductVersion, kIdentity.product_version);
  std::strcpy(schema.Vendor, "Nortavi, Ltd.");
  schema.BSPSupportedFormats = the_formats;
  schema.NumSupportedFormats = kIdentity.format_count;
  schema.FactorsMask = 0x40000000;
  schema.Operations = kOperations;
  schema.Options = kOptions;
  schema.PayloadPolicy = -1;
  schema.MaxPayloadSize = 0;
  // The same 0x7FFFFFFF that a time-out of -1 turns into for capture, enrolment, verify and
  // identify, so the schema tells callers what they will get. Keep both on kDefaultTimeout.
  schema.DefaultVerifyTimeout = kDefaultTimeout;
  schema.DefaultIdentifyTimeout = kDefaultTimeout;
  schema.DefaultCaptureTimeout = kDefaultTimeout;
  schema.DefaultEnrollTimeout = kDefaultTimeout;
  schema.DefaultCalibrateTimeout = kDefaultTimeout;
  schema.MaxBSPDbSize = 0;
  schema.MaxIdentify = kMaxIdentify;
  *BSPSchema = schema;
  return BioAPI_OK;
}

BioAPI_RETURN BioSPI_Free(void* Ptr) {
  // Everything the provider hands out is malloc'd.
  std::free(Ptr);
  // std::free ignores null, so freeing nothing also answers 0.
  return BioAPI_OK;
}

}  // extern "C"
