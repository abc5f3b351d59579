// The security wrapper's demo stage: acts as the service provider does in a
// host program that the installer has provisioned. Asks whether capturing
// is allowed, encrypts a 512-byte record (size query, then into a buffer of
// that size), decrypts it back and compares, printing each result and size.
// Exit status 0 when every step did what the provider relies on.
//
// NvCryptoBridge.dll is bound by import, as in the provider: it loads with
// the program and reads the host's settings then.
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace {

constexpr std::uint32_t kRecordSize = 512;
constexpr std::uint32_t kCaptureOperation = 0x4;

bool Report(const char* step, BioAPI_RETURN result) {
  std::printf("  %-48s -> 0x%08X%s\n", step, result, result == BioAPI_OK ? "" : " (failed)");
  return result == BioAPI_OK;
}

BioAPI_BIR RecordOver(std::vector<std::uint8_t>& data) {
  BioAPI_BIR record{};
  record.Header.HeaderVersion = 0x20;
  record.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED;
  record.Header.Purpose = BioAPI_PURPOSE_VERIFY;
  record.BiometricData = {static_cast<std::uint32_t>(data.size()), data.data()};
  return record;
}

}  // namespace

int main() {
  if (!Report("NvBioFPI_CheckMode (Capture)", NvBioFPI_CheckMode(kCaptureOperation))) return 1;

  std::vector<std::uint8_t> plain(kRecordSize);
  for (std::uint32_t i = 0; i < kRecordSize; ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const BioAPI_BIR input = RecordOver(plain);

  BioAPI_BIR encrypted{};
  if (!Report("NvBioFPI_EncryptBIR (size query)", NvBioFPI_EncryptBIR(&input, &encrypted))) return 1;
  std::printf("  plain record: %u bytes; encrypted data will take %u bytes\n", kRecordSize,
              encrypted.BiometricData.Length);
  std::vector<std::uint8_t> cipher_text(encrypted.BiometricData.Length);
  encrypted.BiometricData.Data = cipher_text.data();
  if (!Report("NvBioFPI_EncryptBIR", NvBioFPI_EncryptBIR(&input, &encrypted))) return 1;
  std::printf("  encrypted record: %u bytes, header type 0x%02X\n", encrypted.BiometricData.Length,
              encrypted.Header.Type);

  std::vector<std::uint8_t> decrypted_data(encrypted.BiometricData.Length);
  BioAPI_BIR decrypted = RecordOver(decrypted_data);
  if (!Report("NvBioFPI_DecryptBIR", NvBioFPI_DecryptBIR(&encrypted, &decrypted))) return 1;
  const bool same = decrypted.BiometricData.Length == kRecordSize &&
                    std::memcmp(decrypted_data.data(), plain.data(), kRecordSize) == 0;
  std::printf("  decrypted record: %u bytes, header type 0x%02X, %s\n", decrypted.BiometricData.Length,
              decrypted.Header.Type, same ? "identical to the plain record" : "DIFFERENT from the plain record");
  return same ? 0 : 1;
}
