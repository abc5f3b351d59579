// The sign-on program's own string table, described in code: the texts its
// settings class hands out (mutex name, built-in key text, data-file folders
// and names) and its title. Japanese, as the program is shipped.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::signon {

inline constexpr std::uint32_t kIdsMutexName = 102;
inline constexpr std::uint32_t kIdsBuiltinKeyText = 103;
inline constexpr std::uint32_t kIdsCompanyFolder = 105;
inline constexpr std::uint32_t kIdsProductFolder = 106;
inline constexpr std::uint32_t kIdsLegacyAppDataFile = 107;
inline constexpr std::uint32_t kIdsLegacyProcDataFile = 118;
inline constexpr std::uint32_t kIdsAppDataFile = 134;
inline constexpr std::uint32_t kIdsProcDataFile = 135;
inline constexpr std::uint32_t kIdsProgramTitle = 57344;

// Made once; safe to use from any thread.
const platform::ui::ResourceSet& VaultrixResources();

}  // namespace torven::signon
