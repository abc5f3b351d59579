/*
 * Turns names from callers into checked Name pairs and copies stored names back out. UTF-8 input
 * is converted to UTF-16 first, so both forms pass the same checks in MakeName, which yields the
 * text and the folded form used for lookup. On the way out both CopyNameOut overloads end in one
 * template that handles buffer lengths.
 */
#include "platform/registry/names.h"

#include <algorithm>

#include "platform/registry/case_fold.h"
#include "platform/registry/failure.h"
#include "platform/text.h"

namespace torven::platform::registry {
namespace {

Result<Name> MakeName(std::u16string_view name, std::uint32_t max_length) {
  // The limit counts UTF-16 units even for names given as UTF-8. An empty name passes, which
  // ParseValueName needs for the default value.
  if (name.size() > max_length || name.find(u'\0') != std::u16string_view::npos) {
    return Failure{kErrorInvalidParameter};
  }
  std::optional<std::string> text = text::Utf16ToUtf8(name);
  if (!text) return Failure{kErrorInvalidParameter};
  // The folded form of valid UTF-16 is valid UTF-16.
  return Name{std::move(*text), text::Utf16ToUtf8Lossy(FoldName(name))};
}

template <class Char>
Status CopyOut(std::basic_string_view<Char> name, Char* buffer, std::uint32_t* length) {
  if (length == nullptr) return kErrorInvalidParameter;
  const auto needed = static_cast<std::uint32_t>(name.size());
  // The terminator needs a place of its own: a three-unit name fits a capacity of 4 but not 3. The
  // length reported is 3 either way, so the caller must add one before retrying.
  if (buffer == nullptr || *length <= needed) {
    *length = needed;
    return kErrorMoreData;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[needed] = Char{0};
  *length = needed;
  return kSuccess;
}

}  // namespace

Result<std::vector<Name>> ParseKeyPath(std::u16string_view path) {
  // Just one separator is dropped: a lone '\' gives no names, while a path ending in two still has
  // an empty last name and fails below.
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  std::vector<Name> names;
  if (path.empty()) return names;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find(u'\\', start), path.size());
    // The depth is tested before a name is added, so exactly kMaxPathDepth names are accepted.
    if (end == start || names.size() == kMaxPathDepth) return Failure{kErrorInvalidParameter};
    Result<Name> name = MakeName(path.substr(start, end - start), kMaxKeyNameLength);
    if (!name) return Failure{name.error()};
    names.push_back(std::move(*name));
    if (end == path.size()) return names;
    start = end + 1;
  }
}

Result<std::vector<Name>> ParseKeyPath(std::string_view path) {
  std::optional<std::u16string> utf16 = text::Utf8ToUtf16(path);
  if (!utf16) return Failure{kErrorInvalidParameter};
  return ParseKeyPath(std::u16string_view(*utf16));
}

Result<Name> ParseValueName(std::u16string_view name) { return MakeName(name, kMaxValueNameLength); }

Result<Name> ParseValueName(std::string_view name) {
  std::optional<std::u16string> utf16 = text::Utf8ToUtf16(name);
  if (!utf16) return Failure{kErrorInvalidParameter};
  return MakeName(*utf16, kMaxValueNameLength);
}

Status CopyNameOut(std::string_view stored, char16_t* buffer, std::uint32_t* length) {
  return CopyOut(std::u16string_view(text::Utf8ToUtf16Lossy(stored)), buffer, length);
}

Status CopyNameOut(std::string_view stored, char* buffer, std::uint32_t* length) {
  return CopyOut(stored, buffer, length);
}

std::uint32_t NameLength(std::string_view stored, TextForm form) {
  if (form == TextForm::kUtf8) return static_cast<std::uint32_t>(stored.size());
  return static_cast<std::uint32_t>(text::Utf8ToUtf16Lossy(stored).size());
}

}  // namespace torven::platform::registry
