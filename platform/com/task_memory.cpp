/*
 * Maps COM's task allocator onto the C heap, and builds SHStrDupW's text copies on that same
 * allocator so that CoTaskMemFree can free them.
 */
#include "platform/com/task_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/hresult.h"

namespace torven::com {

// Asks for 1 byte when size is 0, because malloc(0) may return null, which callers would take for
// lack of memory.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }

// A size of 0 must not reach realloc, which may then free the block instead of shrinking it.
void* CoTaskMemRealloc(void* block, std::size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

std::int32_t SHStrDupW(const char16_t* text, char16_t** copy) {
  if (text == nullptr || copy == nullptr) return E_INVALIDARG;
  std::size_t length = 0;
  while (text[length] != u'\0') ++length;
  auto* block = static_cast<char16_t*>(CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
  *copy = block;
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memcpy(block, text, (length + 1) * sizeof(char16_t));
  return S_OK;
}

}  // namespace torven::com
