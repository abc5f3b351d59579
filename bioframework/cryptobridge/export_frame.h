// The frame every export of the wrapper runs its work in: a family whose
// context could not be made at load answers 0x101 (without the origin bit);
// no exception leaves the library (a failed allocation is 0x102, anything
// else 0x101); every other non-zero result carries the origin bit
// 0x08000000.
#pragma once

#include <exception>
#include <new>

#include "bioapi/bioapi_types.h"
#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

constexpr BioAPI_RETURN WithOrigin(BioAPI_RETURN result) { return result == BioAPI_OK ? result : result | NVCB_ORIGIN; }

template <class Work>
BioAPI_RETURN RunExport(CAppContext* context, Work&& work) noexcept {
  if (context == nullptr) return BioAPIERR_INTERNAL_ERROR;
  try {
    return WithOrigin(work(*context));
  } catch (const std::bad_alloc&) {
    return WithOrigin(BioAPIERR_MEMORY_ERROR);
  } catch (const std::exception&) {
    return WithOrigin(BioAPIERR_INTERNAL_ERROR);
  }
}

}  // namespace torven::cryptobridge
