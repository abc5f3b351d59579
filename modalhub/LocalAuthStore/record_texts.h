// Texts of user database records handed to COM and compared, without
// leaving unwiped copies of passwords behind.
#pragma once

#include <string>
#include <string_view>

#include "common/userdb/trv_db_record.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/secure_bytes.h"

namespace torven::localauth {

// Calls `put` with the record's text as a BSTR; every copy is wiped.
template <std::size_t N, class Put>
com::HRESULT PutRecordText(const TrvDbText<N>& text, Put put) {
  std::u16string plain = text.Text();
  const com::Bstr value(plain);
  platform::SecureWipe(plain.data(), plain.size() * sizeof(char16_t));
  if (value.get() == nullptr) return com::E_OUTOFMEMORY;
  return put(value.get());
}

// Whether the record's text equals `text` exactly, character by character.
template <std::size_t N>
bool RecordTextEquals(const TrvDbText<N>& stored, std::u16string_view text) {
  std::u16string plain = stored.Text();
  const bool equal = plain == text;
  platform::SecureWipe(plain.data(), plain.size() * sizeof(char16_t));
  return equal;
}

// A BSTR up to its first NUL, as C string readers see it (null: empty).
inline std::u16string_view CText(com::BSTR text) {
  const std::u16string_view whole = com::BstrView(text);
  return whole.substr(0, whole.find(u'\0'));
}

}  // namespace torven::localauth
