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
    "BioSPI_QueryUnits",                // 0
    "BioSPI_QueryBFPs",                 // 1
    "BioSPI_ControlUnit",               // 2
    "BioSPI_FreeBIRHandle",             // 3
    "BioSPI_GetBIRFromHandle",          // 4
    "BioSPI_GetHeaderFromHandle",       // 5
    "BioSPI_EnableEvents",              // 6
    "BioSPI_SetGUICallbacks",           // 7
    "BioSPI_Capture",                   // 8
    "BioSPI_CreateTemplate",            // 9
    "BioSPI_Process",                   // 10
    "BioSPI_ProcessWithAuxBIR",         // 11
    "BioSPI_VerifyMatch",               // 12
    "BioSPI_IdentifyMatch",             // 13
    "BioSPI_Enroll",                    // 14
    "BioSPI_Verify",                    // 15
    "BioSPI_Identify",                  // 16
    "BioSPI_Import",                    // 17
    "BioSPI_PresetIdentifyPopulation",  // 18
    "BioSPI_DbOpen",                    // 19
    "BioSPI_DbClose",                   // 20
    "BioSPI_DbCreate",                  // 21
    "BioSPI_DbDelete",                  // 22
    "BioSPI_DbSetMarker",               // 23
    "BioSPI_DbFreeMarker",              // 24
    "BioSPI_DbStoreBIR",                // 25
    "BioSPI_DbGetBIR",                  // 26
    "BioSPI_DbGetNextBIR",              // 27
    "BioSPI_DbDeleteBIR",               // 28
    "BioSPI_SetPowerMode",              // 29
    "BioSPI_SetIndicatorStatus",        // 30
    "BioSPI_GetIndicatorStatus",        // 31
    "BioSPI_CalibrateSensor",           // 32
    "BioSPI_Cancel",                    // 33
    "BioSPI_Free",                      // 34
};

inline constexpr std::size_t kFreeSlot = 34;

struct BioSPIEntryTable {
  std::array<void*, kEntrySlotCount> entries{};
};

// The table bound from `module`, or null when memory runs out.
std::unique_ptr<BioSPIEntryTable> BindEntryTable(const platform::Module& module);

}  // namespace torven::bioframework
