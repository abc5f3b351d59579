// Fuzz target of GUID text and ProgIDs: any UTF-16 text given to
// CLSIDFromString either names a GUID (braced text, or a registered
// ProgID) or gives CO_E_CLASSSTRING with the out GUID left as it was; braced
// text read back with StringFromGUID2 is the input in upper case.
// Input: the text's UTF-16 units, little-endian.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_machine_root.h"
#include "platform/com/classes_root.h"
#include "platform/com/guid_text.h"

namespace {

using namespace torven::com;

constexpr CLSID kMarker{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

void Prepare() {
  static const bool ready = [] {
    torven::fuzzing::PrepareFuzzMachineRoot();
    auto key = CreateClassesRootKey(u"Fuzz.Thing.1\\CLSID");
    return key && key->SetString(u"", u"{0BE89033-FAB5-4AF5-BC6C-F46FF1DE1033}").ok();
  }();
  if (!ready) std::abort();
}

char16_t Upper(char16_t unit) { return unit >= u'a' && unit <= u'f' ? unit - u'a' + u'A' : unit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Prepare();
  std::u16string text;
  for (std::size_t at = 0; at + 1 < size; at += 2) text.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
  CLSID clsid = kMarker;
  const HRESULT hr = CLSIDFromString(text.c_str(), &clsid);
  if (hr == CO_E_CLASSSTRING) {
    if (clsid != kMarker) std::abort();
    return 0;
  }
  if (hr != S_OK) std::abort();
  if (text.size() == 38 && text.front() == u'{') {
    OLECHAR written[39];
    if (StringFromGUID2(clsid, written, 39) != 39) std::abort();
    for (std::size_t i = 0; i < 38; ++i) {
      if (written[i] != Upper(text[i])) std::abort();
    }
  }
  return 0;
}
