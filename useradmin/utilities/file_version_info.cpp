/*
 * Reads a file's version block into memory and answers text queries from that copy. Load must
 * succeed first: it fills the block and picks a language and code page, which QueryValue then puts
 * into the path of each lookup. An empty block is the mark for nothing loaded.
 */
#include "useradmin/utilities/file_version_info.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/ui/language.h"
#include "platform/version_info.h"

namespace torven::useradmin {

platform::Win32Error CFileVersionInfo::Load(std::u16string_view file_name) {
  block_.clear();
  const std::u16string file(file_name);
  std::uint32_t handle = 0;
  const std::uint32_t size = platform::GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return platform::LastWin32Error();
  try {
    block_.resize(size);
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
  platform::Win32Error error = platform::kSuccess;
  if (!platform::GetFileVersionInfoW(file.c_str(), handle, size, block_.data())) {
    error = platform::LastWin32Error();
  } else {
    error = ChooseTranslation();
  }
  // A block without a usable translation is dropped too, so QueryValue cannot search it with the
  // language and code page of an earlier load.
  if (error != platform::kSuccess) block_.clear();
  return error;
}

platform::Win32Error CFileVersionInfo::ChooseTranslation() {
  void* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::VerQueryValueW(block_.data(), u"\\VarFileInfo\\Translation", &value, &length) ||
      length < 2 * sizeof(std::uint16_t)) {
    return kErrorResourceLangNotFound;
  }
  // Pairs of 16-bit language and code page, at any alignment.
  const auto* pairs = static_cast<const std::uint8_t*>(value);
  // Four bytes make a pair, so a length of 8 gives 2 pairs. The check above guarantees at least
  // one.
  const std::size_t count = length / (2 * sizeof(std::uint16_t));
  const auto pair_at = [&](std::size_t index) {
    std::uint16_t pair[2];
    std::memcpy(pair, pairs + index * sizeof pair, sizeof pair);
    return std::pair{pair[0], pair[1]};
  };
  // The low 16 bits of the locale are its language id; the bits above hold the sort order and
  // would spoil the comparison.
  const auto thread_language = static_cast<std::uint16_t>(platform::ui::GetThreadLocale() & 0xFFFF);
  const auto code_page = static_cast<std::uint16_t>(platform::text::GetACP());
  // The first pair is the fallback; the loop replaces it only when both language and code page
  // match.
  std::tie(language_, code_page_) = pair_at(0);
  for (std::size_t index = 0; index < count; ++index) {
    const auto [language, page] = pair_at(index);
    if (language == thread_language && page == code_page) {
      language_ = language;
      code_page_ = page;
      break;
    }
  }
  return platform::kSuccess;
}

std::u16string CFileVersionInfo::QueryValue(std::u16string_view name) const {
  if (block_.empty()) return {};
  // Eight digits and the terminator need 9 characters. Language 0x0411 with code page 1200 gives
  // "041104b0".
  char table[10];
  std::snprintf(table, sizeof table, "%04x%04x", static_cast<unsigned>(language_), static_cast<unsigned>(code_page_));
  const std::u16string path = u"\\StringFileInfo\\" + std::u16string(table, table + 8) + u"\\" + std::u16string(name);
  void* value = nullptr;
  std::uint32_t length = 0;
  if (!platform::VerQueryValueW(block_.data(), path.c_str(), &value, &length) || length == 0) return {};
  // The length counts characters including the terminator, so "1.0" is reported as 4 and copied as
  // 3. The copy keeps the result valid after the block is replaced.
  return std::u16string(static_cast<const char16_t*>(value), length - 1);  // without the terminator
}

}  // namespace torven::useradmin
