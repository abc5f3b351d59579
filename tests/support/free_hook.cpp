#include "tests/support/free_hook.h"

#include <cstdlib>
#include <new>

namespace {

torven::testing::FreeHook g_hook = nullptr;
thread_local bool g_in_hook = false;

void Free(void* block) noexcept {
  if (g_hook != nullptr && block != nullptr && !g_in_hook) {
    g_in_hook = true;
    g_hook(block);
    g_in_hook = false;
  }
  std::free(block);
}

}  // namespace

namespace torven::testing {

void SetFreeHook(FreeHook hook) { g_hook = hook; }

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
