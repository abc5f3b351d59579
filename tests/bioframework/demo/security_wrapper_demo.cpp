// The security wrapper's demo stage: acts as the service provider does in a
// host program that the installer has provisioned. Asks whether capturing
// is allowed, encrypts a 512-byte record (size query, then into a buffer of
// that size), decrypts it back and compares, printing each result and size.
// With --lockout it then fails verifications against a reference until the
// wrapper locks verification, and with --challenge it records a match and
// answers a challenge about it (the host must have a challenge key).
// Exit status 0 when every step did what the provider relies on.
//
// NvCryptoBridge.dll is bound by import, as in the provider: it loads with
// the program and reads the host's settings then.
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "platform/tools/tool_messages.h"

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

bool Expect(const char* step, BioAPI_RETURN result, BioAPI_RETURN expected) {
  std::printf("  %-48s -> 0x%08X%s\n", step, result, result == expected ? "" : " (unexpected)");
  return result == expected;
}

// Fails verifications until the status check sets the lock, then shows the
// check refused while it runs.
bool ShowLockout(const BioAPI_BIR& reference) {
  BioAPI_FMR allowed = 0;
  std::uint8_t disclose = 0;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    const BioAPI_RETURN check = NvBioFPI_VerifySecurityStatas(&reference, 100, &allowed, &disclose);
    if (check == NVCB_CODE(NVCB_LOCK_SET)) {
      std::printf("  check %d: 0x%08X, the failure limit is reached and verification is locked\n", attempt, check);
      return Expect("NvBioFPI_VerifySecurityStatas (while locked)",
                    NvBioFPI_VerifySecurityStatas(&reference, 100, &allowed, &disclose), NVCB_CODE(NVCB_LOCKED));
    }
    if (!Report("NvBioFPI_VerifySecurityStatas", check)) return false;
    if (!Report("NvBioFPI_UpdateVerifyStatus (no match)", NvBioFPI_UpdateVerifyStatus(0, &reference, 0, 60))) {
      return false;
    }
  }
  std::printf("  verification was never locked\n");
  return false;
}

// Records a match and answers a challenge about it, once.
bool ShowChallenge(const BioAPI_BIR& reference) {
  if (!Report("NvBioFPI_UpdateVerifyStatus (match)", NvBioFPI_UpdateVerifyStatus(1, &reference, 2147, 80))) {
    return false;
  }
  NvBioSPI_VERIFY_CHALLENGE_RESULT result{};
  if (!Report("NvBioSPI_VerifyChallenge (size query)", NvBioSPI_VerifyChallenge("Nonce42xY", &result))) return false;
  std::vector<std::uint8_t> response(result.ResponseLength);
  result.Response = response.data();
  if (!Report("NvBioSPI_VerifyChallenge", NvBioSPI_VerifyChallenge("Nonce42xY", &result))) return false;
  std::printf("  result %u, rate %d, quality %u, challenge \"%s\", response", result.Result, result.FMRAchieved,
              result.Quality, result.Challenge);
  for (std::uint32_t i = 0; i < result.ResponseLength; ++i) std::printf("%s%02x", i == 0 ? " " : "", response[i]);
  std::printf("\n");
  return Expect("NvBioSPI_VerifyChallenge (again)", NvBioSPI_VerifyChallenge("Nonce42xY", &result),
                NVCB_CODE(NVCB_NOTHING_TO_ANSWER));
}

}  // namespace

int main(int argc, char** argv) {
  namespace tools = torven::platform::tools;
  constexpr std::string_view kUsage = "usage: security_wrapper_demo [--lockout] [--challenge]\n";
  if (const auto answered = tools::AnswerHelpOrUnknownOption("security_wrapper_demo", argc, argv, kUsage,
                                                             {"--lockout", "--challenge"}, std::cout, std::cerr)) {
    return *answered;
  }
  for (int i = 1; i < argc; ++i) {
    if (!std::string_view(argv[i]).starts_with("--")) {
      std::cerr << "security_wrapper_demo: unexpected '" << argv[i] << "'\n" << kUsage;
      return tools::kExitUsage;
    }
  }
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
  if (!same) return 1;

  for (int i = 1; i < argc; ++i) {
    const bool lockout = std::strcmp(argv[i], "--lockout") == 0;
    std::printf("\n");
    if (!(lockout ? ShowLockout(input) : ShowChallenge(input))) return 1;
  }
  return 0;
}
