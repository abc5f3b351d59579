#include "tests/support/free_hook.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TORVEN_SANITIZER_FREE_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

torven::testing::FreeHook g_hook = nullptr;
thread_local bool g_in_hook = false;
thread_local bool g_in_delete = false;  // a block of operator delete: not a raw one

void Free(void* block) noexcept {
  if (g_hook != nullptr && block != nullptr && !g_in_hook) {
    g_in_hook = true;
    g_hook(block);
    g_in_hook = false;
  }
  g_in_delete = true;
  std::free(block);
  g_in_delete = false;
}

#ifdef TORVEN_SANITIZER_FREE_HOOKS
torven::testing::FreeHook g_raw_hook = nullptr;

void NoteMalloc(const volatile void*, std::size_t) {}

// Called by the sanitizer before the block is released, so it still reads.
void NoteRawFree(const volatile void* block) {
  if (g_raw_hook == nullptr || block == nullptr || g_in_delete || g_in_hook) return;
  g_in_hook = true;
  g_raw_hook(const_cast<void*>(block));
  g_in_hook = false;
}
#endif

}  // namespace

namespace torven::testing {

void SetFreeHook(FreeHook hook) { g_hook = hook; }

bool SetRawFreeHook(FreeHook hook) {
#ifdef TORVEN_SANITIZER_FREE_HOOKS
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteRawFree) != 0;
  if (!installed) return false;
  g_raw_hook = hook;
  return true;
#else
  (void)hook;
  return false;
#endif
}

}  // namespace torven::testing

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The array forms too: a sanitizer's runtime brings its own, which would not
// come here.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
// And the nothrow forms (COM objects are made with them), so a block they
// give is never released by the other allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
