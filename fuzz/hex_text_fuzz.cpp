// Fuzz target of HexTextToBytes: a text converts exactly when it has an even
// number of characters that are all hexadecimal digits (else 0x80070057 for
// an odd count, 13 for any other character), and the bytes spell the text
// back in lower case. Input: the text's UTF-16 units, little-endian.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/crypt/hex_text.h"

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t at = 0; at + 1 < size; at += 2) text.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
  torven::SecureArray bytes;
  const auto result = torven::HexTextToBytes(text, bytes);
  if (text.size() % 2 != 0) {
    if (result != 0x80070057) std::abort();
    return 0;
  }
  bool all_digits = true;
  for (const char16_t c : text) all_digits = all_digits && IsHexDigit(c);
  if (!all_digits) {
    if (result != torven::platform::kErrorInvalidData) std::abort();
    return 0;
  }
  if (result != 0 || bytes.GetCount() != text.size() / 2) std::abort();
  const auto back = torven::BytesToHexText(std::span(bytes.GetData(), bytes.GetCount()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (back[i] != Lower(text[i])) std::abort();
  }
  return 0;
}
