// Fuzz target of what the security wrapper reads from outside: stored
// setting values (encrypted integers, 64-bit integers and binaries as the
// registry gives them) and the data of records handed in for decryption.
// Any input must decode or be refused without a crash; whatever decodes must
// fit the width it was read for.
//
// The first byte picks the reader; for binaries the second byte is the
// expected length. The rest is the stored value or the record data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/settings_codec.h"

namespace {

using namespace torven::cryptobridge;

constexpr std::string_view kPassword = "fuzz settings password";

std::span<const std::uint8_t> PasswordBytes() {
  return {reinterpret_cast<const std::uint8_t*>(kPassword.data()), kPassword.size()};
}

void DecryptRecordData(std::uint32_t cipher, std::span<const std::uint8_t> data) {
  std::uint8_t key[64];
  for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(i);
  torven::CSecureBuffer work(data.data(), data.size());
  CCrypt crypt;
  (void)crypt.SetAlgorithm(cipher);
  auto plain = crypt.Decrypt({work.data(), work.size()}, key, IvText());
  if (plain && *plain >= data.size()) std::abort();  // padding always takes at least one byte
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      (void)DecodeEncryptedInt(rest, PasswordBytes());
      break;
    case 1:
      (void)DecodeEncryptedInt64(rest, PasswordBytes());
      break;
    case 2: {
      if (rest.empty()) return 0;
      const std::size_t expected = rest[0];
      auto value = DecodeEncryptedBinary(rest.subspan(1), expected, PasswordBytes());
      if (value && value->size() > expected) std::abort();
      break;
    }
    case 3:
      DecryptRecordData(kCipherAes256, rest);
      break;
    default:
      DecryptRecordData(kCipher3Des, rest);
      break;
  }
  return 0;
}
