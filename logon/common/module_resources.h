// The string table of the logon module this code runs in. Both logon
// modules link this library, and one id means a different text in each (110
// names the module's event source), so shared code never holds texts of its
// own: each module hands its resource set over when it loads, and shared
// code asks for texts through here. Each module carries its own copy of this
// library, and with it its own setting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/resources.h"

namespace torven::logon {

// The module's resources (null: none yet); the set must outlive every use.
void SetModuleResources(const platform::ui::ResourceSet* resources);

// The module's resources, or null before SetModuleResources.
const platform::ui::ResourceSet* ModuleResources();

// LoadString on the module's resources; empty when there is no such string.
std::u16string LoadModuleString(std::uint32_t id);

// Ids of the logon modules' strings that the shared code reads.
inline constexpr std::uint32_t kIdsCompanyFolder = 102;   // "NORTAVI SOFT"
inline constexpr std::uint32_t kIdsProductFolder = 103;   // "QVX"
inline constexpr std::uint32_t kIdsMissingLogFile = 108;  // "301"
inline constexpr std::uint32_t kIdsLogonTarget = 109;     // "(... %s ... %s ... %s)"
inline constexpr std::uint32_t kIdsApplication = 110;     // default event source name
inline constexpr std::uint32_t kIdsEventTextBase = 500;   // + entry 1..9
inline constexpr std::uint32_t kIdsFilterWarning = 901;   // "...(fc:%08x)"
inline constexpr std::uint32_t kIdsFilterRejected = 902;  // "...(fc:%08x)"
inline constexpr std::uint32_t kIdsFilterExcluded = 903;  // "...%d..."

}  // namespace torven::logon
