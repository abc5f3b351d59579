// COM's task allocator: memory that one module allocates and another frees
// (ProgIDFromCLSID's text, for example).
#pragma once

#include <cstddef>

#include "platform/export.h"

namespace torven::com {

// Null when memory runs out. Free with CoTaskMemFree.
TORVEN_PLATFORM_API void* CoTaskMemAlloc(std::size_t size);
// Null is allowed.
TORVEN_PLATFORM_API void CoTaskMemFree(void* block);

}  // namespace torven::com
