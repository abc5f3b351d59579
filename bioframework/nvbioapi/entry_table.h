// The provider entry table of an attachment: 35 entry points bound by name
// from the provider module when the attachment is made, null for each name
// the module does not export. (The four life-cycle entry points are not in
// it: they are resolved by name each time they are needed.)
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "platform/module_loader.h"

namespace torven::bioframework {

inline constexpr std::size_t kEntrySlotCount = 35;

// Slot order and names, bound in this order.
inline constexpr std::array<const char*, kEntrySlotCount> kEntryNames = {
    "BioSPI_QueryUnits",         "BioSPI_QueryBFPs",
    "BioSPI_ControlUnit",        "BioSPI_FreeBIRHandle",
    "BioSPI_GetBIRFromHandle",   "BioSPI_GetHeaderFromHandle",
    "BioSPI_EnableEvents",       "BioSPI_SetGUICallbacks",
    "BioSPI_Capture",            "BioSPI_CreateTemplate",
    "BioSPI_Process",            "BioSPI_ProcessWithAuxBIR",
    "BioSPI_VerifyMatch",        "BioSPI_IdentifyMatch",
    "BioSPI_Enroll",             "BioSPI_Verify",
    "BioSPI_Identify",           "BioSPI_Import",
    "BioSPI_PresetIdentifyPopulation", "BioSPI_DbOpen",
    "BioSPI_DbClose",            "BioSPI_DbCreate",
    "BioSPI_DbDelete",           "BioSPI_DbSetMarker",
    "BioSPI_DbFreeMarker",       "BioSPI_DbStoreBIR",
    "BioSPI_DbGetBIR",           "BioSPI_DbGetNextBIR",
    "BioSPI_DbDeleteBIR",        "BioSPI_SetPowerMode",
    "BioSPI_SetIndicatorStatus", "BioSPI_GetIndicatorStatus",
    "BioSPI_CalibrateSensor",    "BioSPI_Cancel",
    "BioSPI_Free",
};

inline constexpr std::size_t kFreeSlot = 34;

struct BioSPIEntryTable {
  std::array<void*, kEntrySlotCount> entries{};
};

// The table bound from `module`, or null when memory runs out.
std::unique_ptr<BioSPIEntryTable> BindEntryTable(const platform::Module& module);

}  // namespace torven::bioframework
