// The machine's certificate stores ("ROOT", "MY", ...): one folder each under
// the machine root, certstore/<NAME>, holding one DER file per certificate
// named by its thumbprint, and its private key (PKCS#8, mode 0600) beside it.
//
// Anyone may read a store; only a process that may administer the machine
// (euid 0, or the test switch) may add to it. Writes go to a temporary file
// that is renamed into place, so readers in other processes never see half
// a certificate.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto.h"
#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::crypto {

// Overrides the administrator check for tests: true / false, or nullopt to
// go back to the real check (euid 0).
TORVEN_PLATFORM_API void SetCertStoreAdminForTesting(std::optional<bool> is_admin);

class TORVEN_PLATFORM_API CertStore {
 public:
  // Opens the store of the current machine root (CertOpenStore on a
  // local-machine system store); names compare case-insensitively. A name is
  // 1..64 characters of letters, digits, ' ', '_', '-' and '.', not starting
  // with '.'; anything else is kEInvalidArg.
  static Result<CertStore> Open(std::string_view name);

  // The store's name in its canonical (upper-case) form.
  const std::string& Name() const { return name_; }

  // Adds `cert` with its private key, if it has one. Adding a certificate
  // already present keeps one copy (and keeps a key stored earlier).
  // kErrorAccessDenied unless the process may administer the machine.
  Status Add(const Certificate& cert) const;

  // Every readable certificate, ordered by thumbprint. Files that do not
  // parse are skipped (and left alone). The caller owns the copies.
  Result<std::vector<Certificate>> Enumerate() const;

  // The certificate with this issuer (DER) and serial number (big-endian;
  // leading zero bytes are ignored, so the sign byte that
  // Certificate::SerialNumber() may carry can be left off).
  // kCryptENotFound when there is none.
  Result<Certificate> FindByIssuerAndSerial(std::span<const std::uint8_t> issuer_der,
                                            std::span<const std::uint8_t> serial) const;

  // The first certificate whose SubjectText() contains `text`, compared
  // without regard to ASCII case. kCryptENotFound when there is none.
  Result<Certificate> FindBySubject(std::string_view text) const;

 private:
  CertStore(std::string name, std::filesystem::path folder);

  std::string name_;
  std::filesystem::path folder_;
};

}  // namespace torven::platform::crypto
