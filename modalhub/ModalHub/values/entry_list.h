// The sign-on data objects keep their entries (one per control or message)
// in one list, indexed from 0. An entry holds every field of its control,
// so an append or removal changes all of them or none, and the fields can
// never disagree in number. These helpers give every such object the same
// answers: out-of-range indexes reported (never clamped), ranges outside
// the list refused whole.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bstr_property/bstr_property.h"
#include "common/wiping/secure_string.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace torven::MHub {

inline std::u16string_view TextView(const std::u16string& text) { return text; }
inline std::u16string_view TextView(const SecureString& text) { return text.view(); }

template <class Entry>
com::HRESULT CountEntries(const std::vector<Entry>& list, com::LONG* out) {
  if (out == nullptr) return com::E_POINTER;
  *out = static_cast<com::LONG>(list.size());
  return com::S_OK;
}

// Field `field` of entry `index`: E_POINTER for a null `out`,
// TYPE_E_OUTOFBOUNDS outside the list; a text as a new BSTR.
template <class Entry, class Field, class Out>
com::HRESULT GetEntryField(const std::vector<Entry>& list, com::LONG index, Field Entry::*field, Out* out) {
  if (out == nullptr) return com::E_POINTER;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return com::TYPE_E_OUTOFBOUNDS;
  const Field& value = list[static_cast<std::size_t>(index)].*field;
  if constexpr (std::is_same_v<Out, com::BSTR>) {
    return GetBstrProperty(TextView(value), out);
  } else {
    *out = value;
    return com::S_OK;
  }
}

// E_OUTOFMEMORY, with the list unchanged, when the entry cannot be added.
template <class Entry>
com::HRESULT AppendEntry(std::vector<Entry>& list, Entry entry) {
  try {
    list.push_back(std::move(entry));
    return com::S_OK;
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

// Removes `count` entries from `index`; E_INVALIDARG, with nothing removed,
// unless the range lies inside the list.
template <class Entry>
com::HRESULT RemoveEntries(std::vector<Entry>& list, com::LONG index, com::LONG count) {
  if (index < 0 || count < 0) return com::E_INVALIDARG;
  const auto first = static_cast<std::size_t>(index);
  const auto end = first + static_cast<std::size_t>(count);
  if (end > list.size()) return com::E_INVALIDARG;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.begin() + static_cast<std::ptrdiff_t>(end));
  return com::S_OK;
}

}  // namespace torven::MHub
