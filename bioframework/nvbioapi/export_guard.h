// Keeps C++ exceptions inside the library: an export runs its work through
// Guarded, which turns a failed allocation into 0x102 and any other standard
// exception into 0x101.
#pragma once

#include <exception>
#include <new>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

template <class Work>
BioAPI_RETURN Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  } catch (const std::exception&) {
    return BioAPIERR_INTERNAL_ERROR;
  }
}

}  // namespace torven::bioframework
