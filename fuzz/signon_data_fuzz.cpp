// Fuzz target of the sign-on data files' readers. The first byte picks:
//   0  the registrations reader over the rest as it stands;
//   1  the process reader over the rest as it stands;
//   2  the registrations reader over a file the harness builds from the
//      rest: a script of numbers, raw bytes and texts it encrypts under the
//      file's key, after the 1.1 header, so the structure checks are reached
//      past the decryption;
//   3  the same for the process reader, without a header.
// Any bytes must give one of the readers' codes, never a crash or a large
// allocation; what reads whole must write back to bytes that read whole and
// write back the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/text.h"
#include "signon/data/data_file_codec.h"

namespace {

using torven::signon::CVxData;
using torven::signon::DataKeyTexts;

const DataKeyTexts kTexts{u"{7C1D3E90-A6B2-4F58-9D04-E2B7C61F83A5}", u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"};

void Require(bool condition) {
  if (!condition) std::abort();
}

// Builds a file from the script: each step's first byte picks a number (the
// next four bytes), a raw byte, or a text (length byte, then its bytes)
// written as an etext under the 1.1 key.
torven::platform::SecureBytes BuildFile(std::span<const std::uint8_t> script, bool header) {
  torven::platform::SecureBytes file;
  if (header) file = {1, 0, 1, 0, 0, 0};
  torven::signon::EtextCipher cipher;
  Require(cipher.Init(kTexts.guid) == torven::com::S_OK);
  const auto put_u32 = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < script.size() ? script[at++] : 0; };
  while (at < script.size()) {
    switch (next() % 3) {
      case 0: {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(next()) << shift;
        put_u32(value);
        break;
      }
      case 1: file.push_back(next()); break;
      default: {
        const std::size_t length = next() % 48;
        std::string utf8;
        for (std::size_t i = 0; i < length && at < script.size(); ++i) utf8.push_back(static_cast<char>(next()));
        torven::SecureArray ciphertext;
        Require(cipher.Encrypt(torven::platform::text::Utf8ToUtf16Lossy(utf8), ciphertext) == torven::com::S_OK);
        put_u32(static_cast<std::uint32_t>(ciphertext.GetCount()));
        file.insert(file.end(), ciphertext.GetData(), ciphertext.GetData() + ciphertext.GetCount());
      }
    }
  }
  return file;
}

void CheckRegistrations(std::span<const std::uint8_t> bytes) {
  CVxData data;
  std::size_t consumed = 0;
  const auto read = torven::signon::ReadRegistrations(bytes, data, kTexts, &consumed);
  Require(consumed <= bytes.size());
  if (read != torven::com::S_FALSE || consumed != bytes.size()) return;
  torven::platform::SecureBytes written;
  Require(torven::signon::WriteRegistrations(data, kTexts, written) == torven::com::S_OK);
  CVxData again;
  Require(torven::signon::ReadRegistrations(written, again, kTexts, &consumed) == torven::com::S_FALSE);
  Require(consumed == written.size());
  torven::platform::SecureBytes rewritten;
  Require(torven::signon::WriteRegistrations(again, kTexts, rewritten) == torven::com::S_OK);
  Require(rewritten == written);
}

void CheckProcessRecords(std::span<const std::uint8_t> bytes) {
  CVxData data;
  const auto read = torven::signon::ReadProcessRecords(bytes, data, kTexts);
  Require(read == torven::com::S_OK || read == torven::com::S_FALSE);
  if (read != torven::com::S_OK) return;
  torven::platform::SecureBytes written;
  Require(torven::signon::WriteProcessRecords(data, kTexts, written) == torven::com::S_OK);
  CVxData again;
  Require(torven::signon::ReadProcessRecords(written, again, kTexts) == torven::com::S_OK);
  torven::platform::SecureBytes rewritten;
  Require(torven::signon::WriteProcessRecords(again, kTexts, rewritten) == torven::com::S_OK);
  Require(rewritten == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: CheckRegistrations(rest); break;
    case 1: CheckProcessRecords(rest); break;
    case 2: CheckRegistrations(BuildFile(rest, true)); break;
    default: CheckProcessRecords(BuildFile(rest, false)); break;
  }
  return 0;
}
