// COM's task allocator: memory that one module allocates and another frees
// (ProgIDFromCLSID's text, for example).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace torven::com {

// Null when memory runs out. Free with CoTaskMemFree.
TORVEN_PLATFORM_API void* CoTaskMemAlloc(std::size_t size);
// Null is allowed.
TORVEN_PLATFORM_API void CoTaskMemFree(void* block);
// Null is allowed; grows or shrinks a block, keeping its bytes. Null when
// memory runs out (the old block is then kept).
TORVEN_PLATFORM_API void* CoTaskMemRealloc(void* block, std::size_t size);

// SHStrDupW: a CoTaskMem copy of `text` with its terminator in *copy.
// E_INVALIDARG for a null argument, E_OUTOFMEMORY when memory runs out.
TORVEN_PLATFORM_API std::int32_t SHStrDupW(const char16_t* text, char16_t** copy);

}  // namespace torven::com
