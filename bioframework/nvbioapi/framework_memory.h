// Framework memory: the blocks the framework hands to applications (and the
// copies it makes of provider output). They come from the process heap and
// go back only through BioAPI_Free, which wipes each block before releasing
// it: many of them held biometric records or payloads.
#pragma once

#include <cstddef>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

// A new block of `size` bytes (at least one), or null when memory runs out.
// The caller hands it out; the application frees it with BioAPI_Free.
void* AllocateFrameworkBlock(std::size_t size);

// A new block holding a copy of `size` bytes at `data`, or null.
void* CopyToFrameworkBlock(const void* data, std::size_t size);

// Wipes and frees a block from AllocateFrameworkBlock; null is accepted.
// Always 0. This is BioAPI_Free, and the memory-free handler given to
// providers.
BioAPI_RETURN FreeFrameworkBlock(void* block);

namespace testing {
// Makes the allocation after the next `successes` ones fail, once; a
// negative count turns the fault off. For the copy routines' tests.
void FailAllocationAfter(long successes);
}  // namespace testing

}  // namespace torven::bioframework
