// HKEY_CLASSES_ROOT: the machine hive's "Software\Classes" key. Registering
// a class therefore needs the right to write the machine hive, as installers
// have; reading needs nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace torven::com {

inline constexpr std::u16string_view kClassesRootPath = u"Software\\Classes";

// Opens HKCR\<path> ("" = HKCR itself).
TORVEN_PLATFORM_API platform::Result<platform::registry::Key> OpenClassesRoot(std::u16string_view path,
                                                                          platform::registry::Access access);
// Opens or creates HKCR\<path> for writing.
TORVEN_PLATFORM_API platform::Result<platform::registry::Key> CreateClassesRootKey(std::u16string_view path);

// "CLSID\{...}" for `clsid`, as registration writes it.
TORVEN_PLATFORM_API std::u16string ClassKeyPath(REFCLSID clsid);

}  // namespace torven::com
