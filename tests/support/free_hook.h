// For test programs that look at heap blocks as they are freed (to see that
// secrets were wiped first). Linking torven_free_hook replaces the global
// allocation functions of the program; the hook, when set, sees each block
// just before it is freed (never blocks freed by the hook itself).
#pragma once

namespace torven::testing {

using FreeHook = void (*)(void* block);

// Sets the hook (null: none); not for use from several threads at once.
void SetFreeHook(FreeHook hook);

// The same for blocks freed with free() itself (malloc's and task memory's
// blocks), seen through the sanitizer's allocator; false, and no hook, in a
// build without one.
bool SetRawFreeHook(FreeHook hook);

}  // namespace torven::testing
