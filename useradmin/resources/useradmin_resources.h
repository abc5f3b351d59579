// The resources TrvUserAdminJPN.dll hands out: the administration's
// dialogs, menus, strings and bitmaps, in Japanese. Each kind has its own
// source file that the set is assembled from.
#pragma once

#include "platform/ui/resources.h"

namespace torven::useradmin {

// Made at the first call; safe to use from any thread.
const platform::ui::ResourceSet& UserAdminResources();

// The string table (useradmin_strings.cpp).
platform::ui::TextTable UserAdminStrings();

}  // namespace torven::useradmin
