// BSTR storage: [32-bit byte length][characters][NUL], allocated as one
// block; the BSTR points at the characters.
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/secure_bytes.h"

namespace torven::com {
namespace {

constexpr std::size_t kPrefixSize = sizeof(std::uint32_t);

// Valid only for a pointer from SysAllocStringLen, whose length prefix sits just before the
// characters.
std::uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<std::uint32_t*>(text) - 1; }

std::size_t BlockSize(std::size_t bytes) { return kPrefixSize + bytes + sizeof(OLECHAR); }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte length and the whole block must fit the 32-bit prefix.
  if (length > (std::numeric_limits<std::uint32_t>::max() - BlockSize(0)) / sizeof(OLECHAR)) return nullptr;
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  // Zeroed memory supplies the terminator, and blank characters when `text` is null. With two-byte
  // characters, a length of 3 takes 4 + 6 + 2 = 12 bytes and stores 6 in the prefix.
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, BlockSize(bytes)));
  if (block == nullptr) return nullptr;
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, kPrefixSize);
  auto* characters = reinterpret_cast<OLECHAR*>(block + kPrefixSize);
  if (text != nullptr && bytes != 0) std::memcpy(characters, text, bytes);
  return characters;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::uint32_t* prefix = PrefixOf(text);
  // Wipes prefix, characters and terminator before the memory is released; the size is read from
  // the prefix before the wipe clears it.
  platform::SecureWipe(prefix, BlockSize(*prefix));
  std::free(prefix);
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (target == nullptr) return 0;
  // Copied before the old string is freed, so `text` may point into `*target`, and a failed
  // allocation leaves the old string in place.
  BSTR copy = SysAllocStringLen(text, length);
  if (copy == nullptr) return 0;
  SysFreeString(*target);
  *target = copy;
  return 1;
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : *PrefixOf(text); }

// Comes from the stored length, so embedded NULs are counted.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

}  // namespace torven::com
