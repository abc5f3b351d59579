// GUID text and ProgIDs. ProgIDs are looked up in HKCR, the machine hive,
// which only installers may write.
#include "platform/com/guid_text.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/com/classes_root.h"
#include "platform/com/task_memory.h"
#include "platform/guid.h"
#include "platform/text.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

// The GUID of braced text; nullopt for anything else (non-ASCII included).
std::optional<GUID> ParseBraced(std::u16string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t unit : text) {
    // The cast below keeps only the low byte, so without this check U+0141 would turn into 'A'
    // (0x41) and text that is no GUID could parse as one.
    if (unit >= 0x80) return std::nullopt;
    ascii.push_back(static_cast<char>(unit));
  }
  return platform::GuidFromText(ascii);
}

// A missing key, a missing value and malformed GUID text all come back as nullopt, so callers
// report one error for the three.
std::optional<GUID> ClassOfProgId(std::u16string_view prog_id) {
  // A ProgID is one key name: no separators, and never the CLSID folder itself.
  if (prog_id.empty() || prog_id.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  auto key = OpenClassesRoot(std::u16string(prog_id) + u"\\CLSID", registry::Access::kRead);
  if (!key) return std::nullopt;
  auto text = key->GetString(std::u16string_view{});
  if (!text) return std::nullopt;
  return ParseBraced(*text);
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::u16string_view view(text);
  std::optional<GUID> parsed = ParseBraced(view);
  // Text that opens with a brace is never tried as a ProgID: a malformed GUID fails without a
  // registry lookup. The emptiness test must come first, because front() on an empty view is
  // undefined; empty text then fails inside ClassOfProgId.
  if (!parsed && (view.empty() || view.front() != u'{')) parsed = ClassOfProgId(view);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (text == nullptr || iid == nullptr) return E_INVALIDARG;
  const std::optional<GUID> parsed = ParseBraced(text);
  if (!parsed) return CO_E_CLASSSTRING;
  *iid = *parsed;
  return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
  const std::string braced = platform::GuidText(guid, platform::GuidCase::kUpper);
  // The text is 38 characters, so a capacity of 38 fails and 39 passes. Casting the size to int
  // keeps the comparison signed, so a negative capacity counts as too small instead of wrapping to
  // a huge one.
  if (text == nullptr || capacity < static_cast<int>(braced.size()) + 1) return 0;
  for (std::size_t i = 0; i < braced.size(); ++i) text[i] = static_cast<OLECHAR>(braced[i]);
  text[braced.size()] = u'\0';
  return static_cast<int>(braced.size()) + 1;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid) {
  if (prog_id == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::optional<GUID> found = ClassOfProgId(prog_id);
  if (!found) return CO_E_CLASSSTRING;
  *clsid = *found;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id) {
  if (prog_id == nullptr) return E_INVALIDARG;
  *prog_id = nullptr;
  // The output is already null, so a failure from here on leaves the caller nothing to free.
  auto key = OpenClassesRoot(ClassKeyPath(clsid) + u"\\ProgID", registry::Access::kRead);
  if (!key) return REGDB_E_CLASSNOTREG;
  auto text = key->GetString(std::u16string_view{});
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  // size() leaves out the NUL, so one more unit is allocated and then copied from c_str().
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text->size() + 1) * sizeof(OLECHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, text->c_str(), (text->size() + 1) * sizeof(OLECHAR));
  *prog_id = copy;
  return S_OK;
}

}  // namespace torven::com
