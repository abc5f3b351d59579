// The version reader: a file's version block, read from the file (never by
// loading it), and its texts in the translation that suits this thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace torven::useradmin {

// ERROR_OUTOFMEMORY: the block's buffer could not be grown.
inline constexpr platform::Win32Error kErrorOutOfMemory = 14;
// ERROR_RESOURCE_LANG_NOT_FOUND: the block names no translation.
inline constexpr platform::Win32Error kErrorResourceLangNotFound = 1815;

class CFileVersionInfo {
 public:
  // Reads the version block of `file_name` (a bare name: the modules folder's
  // file) and picks its translation: the one in the thread's language and
  // the 8-bit code page, else the first. 0; 14 when the buffer cannot be
  // grown; 1815 when the block names no translation; otherwise the error of
  // the version calls (2 no file, 1813 no block, 1815 a damaged one). A
  // failed load leaves nothing loaded.
  platform::Win32Error Load(std::u16string_view file_name);

  // The text `name` ("FileVersion") of the chosen translation; empty when
  // it is missing or nothing is loaded.
  std::u16string QueryValue(std::u16string_view name) const;

 private:
  platform::Win32Error ChooseTranslation();

  std::vector<std::uint8_t> block_;
  std::uint16_t language_ = 0;
  std::uint16_t code_page_ = 0;
};

}  // namespace torven::useradmin
