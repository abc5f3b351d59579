#include "signon/settings/user_places.h"

namespace torven::signon {

// The platform does not serve the user's application-data folder yet: until
// it does, the folder cannot be obtained, which the callers take as the
// specified failure (an empty path, opening fails).
std::filesystem::path LocalAppDataFolder() { return {}; }

}  // namespace torven::signon
