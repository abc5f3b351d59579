#include "platform/com/task_memory.h"

#include <cstdlib>

namespace torven::com {

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* block) { std::free(block); }

}  // namespace torven::com
