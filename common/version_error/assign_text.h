#pragma once

#include <new>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace torven::MHub {

// Stores `text` in `field`; E_OUTOFMEMORY (and `field` unchanged) when the
// copy cannot be made.
inline com::HRESULT AssignText(std::u16string& field, std::u16string_view text) {
  try {
    field = text;
    return com::S_OK;
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

}  // namespace torven::MHub
