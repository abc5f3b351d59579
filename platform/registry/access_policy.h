// Who may change what: the machine hive belongs to root (or to a test that
// says so), a user's hive to its user, and a machine key flagged "every user
// may set values" lets anyone set and delete its values.
#pragma once

#include "platform/registry.h"

namespace torven::platform::registry {

// Creating and deleting keys, and changing the flag.
bool MayWriteKeys(Hive hive);

// Setting and deleting values of a key carrying `users_may_set`.
bool MaySetValues(Hive hive, bool users_may_set);

}  // namespace torven::platform::registry
