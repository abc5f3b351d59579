// BSTR: COM's counted UTF-16 string. The pointer addresses the characters;
// the 32-bit byte length sits just before them and a NUL just after, so a
// BSTR may hold embedded NULs and still reads as a C string. A null BSTR is
// the empty string.
//
// Passwords cross COM as BSTRs, so SysFreeString zeroes every string it
// frees (length prefix and terminator included).
#pragma once

#include <string_view>
#include <utility>

#include "platform/com/types.h"
#include "platform/export.h"

namespace torven::com {

using BSTR = OLECHAR*;

// A new BSTR holding `text` up to its first NUL; null for a null `text` or
// when memory runs out. The caller frees it with SysFreeString.
TORVEN_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` characters copied from `text` (embedded NULs too),
// or left uninitialised (zeroed) when `text` is null; null when memory runs
// out or the length cannot be stored.
TORVEN_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Zeroes and frees `text`; null is allowed.
TORVEN_PLATFORM_API void SysFreeString(BSTR text);
// Replaces *target with a new copy of `length` characters of `text` (the old
// string zeroed and freed). FALSE and *target unchanged when memory runs out.
TORVEN_PLATFORM_API BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Characters / bytes of `text`, embedded NULs included; 0 for null.
TORVEN_PLATFORM_API UINT SysStringLen(BSTR text);
TORVEN_PLATFORM_API UINT SysStringByteLen(BSTR text);

// The characters of `text` (embedded NULs included) as a view.
inline std::u16string_view BstrView(BSTR text) { return {text == nullptr ? u"" : text, SysStringLen(text)}; }

// A new BSTR with the whole of `text`; null when memory runs out.
inline BSTR AllocBstr(std::u16string_view text) {
  return SysAllocStringLen(text.data() == nullptr ? u"" : text.data(), static_cast<UINT>(text.size()));
}

// Owns one BSTR and frees (zeroes) it when it goes.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : text_(AllocBstr(text)) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      SysFreeString(text_);
      text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return text_; }
  std::u16string_view view() const { return BstrView(text_); }
  // Hands the string to the caller, who frees it.
  BSTR Detach() { return std::exchange(text_, nullptr); }
  // Frees the string held and gives its slot to an out parameter.
  BSTR* Receive() {
    SysFreeString(std::exchange(text_, nullptr));
    return &text_;
  }

 private:
  BSTR text_ = nullptr;
};

}  // namespace torven::com
