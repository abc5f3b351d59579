// The per-machine certificate stores: a folder per store under
// certstore/, a file per certificate named by its thumbprint. A store is
// small (a handful of roots and device certificates), so lookups read the
// folder each time; that also shows other processes' additions at once.
#include "platform/cert_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/crypto/certificate_access.h"
#include "platform/crypto/openssl_handles.h"
#include "platform/machine_root.h"
#include "platform/settings/private_file.h"

namespace torven::platform::crypto {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxStoreName = 64;
constexpr std::size_t kMaxFileSize = 1 << 20;  // far above any certificate or key
constexpr const char* kCertSuffix = ".cer";
constexpr const char* kKeySuffix = ".key";

// -1: no override; 0 / 1: the test's answer.
std::atomic<int> g_admin_override{-1};

bool MayAdminister() {
  const int forced = g_admin_override.load();
  return forced >= 0 ? forced == 1 : geteuid() == 0;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The folder name for a store name, or nothing when the name could reach
// outside certstore/ or is not a name we accept.
std::optional<std::string> CanonicalStoreName(std::string_view name) {
  if (name.empty() || name.size() > kMaxStoreName || name.front() == '.') return std::nullopt;
  std::string canonical;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '_' || c == '-' || c == '.';
    if (!allowed) return std::nullopt;
    canonical.push_back(AsciiUpper(c));
  }
  return canonical;
}

std::string HexThumbprint(const Certificate& cert) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const std::uint8_t byte : cert.GetThumbprint()) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// A certificate file is exactly "<40 hex digits>.cer"; other files are not ours.
bool IsCertificateFile(const std::string& file) {
  constexpr std::size_t kHexSize = 40;
  return file.size() == kHexSize + 4 && file.ends_with(kCertSuffix) &&
         std::all_of(file.begin(), file.begin() + kHexSize,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// A certificate file with its key file, if there is one and it fits; nothing
// when the certificate cannot be read.
std::optional<Certificate> LoadCertificate(const fs::path& cert_file) {
  const auto der = files::ReadPrivateFile(cert_file, kMaxFileSize);
  if (!der) return std::nullopt;
  auto cert = Certificate::Parse(der->bytes);
  if (!cert) return std::nullopt;
  fs::path key_file = cert_file;
  key_file.replace_extension(kKeySuffix);
  if (const auto key = files::ReadPrivateFile(key_file, kMaxFileSize); key) {
    // A key that does not fit is left on disk untouched; the certificate is still usable.
    (void)cert->AttachPrivateKey(key->bytes);
  }
  return std::move(cert).value();
}

// A serial number without leading zero bytes: serials are positive, and
// callers write them with or without the sign byte DER adds.
std::span<const std::uint8_t> WithoutLeadingZeros(std::span<const std::uint8_t> serial) {
  while (!serial.empty() && serial.front() == 0) serial = serial.subspan(1);
  return serial;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view wanted) {
  return std::search(text.begin(), text.end(), wanted.begin(), wanted.end(), [](char a, char b) {
           return AsciiLower(a) == AsciiLower(b);
         }) != text.end();
}

template <class Match>
Result<Certificate> FindFirst(const CertStore& store, Match match) {
  return detail::Guarded([&]() -> Result<Certificate> {
    auto all = store.Enumerate();
    if (!all) return Result<Certificate>::Error(all.error());
    for (Certificate& cert : *all) {
      if (match(cert)) return std::move(cert);
    }
    return Result<Certificate>::Error(kCryptENotFound);
  });
}

}  // namespace

void SetCertStoreAdminForTesting(std::optional<bool> is_admin) {
  g_admin_override.store(is_admin ? static_cast<int>(*is_admin) : -1);
}

CertStore::CertStore(std::string name, fs::path folder) : name_(std::move(name)), folder_(std::move(folder)) {}

Result<CertStore> CertStore::Open(std::string_view name) {
  return detail::Guarded([&]() -> Result<CertStore> {
    auto canonical = CanonicalStoreName(name);
    if (!canonical) return Result<CertStore>::Error(kEInvalidArg);
    fs::path folder = MachineFolder(fs::path("certstore") / *canonical);
    return CertStore(std::move(*canonical), std::move(folder));
  });
}

Status CertStore::Add(const Certificate& cert) const {
  return detail::Guarded([&]() -> Status {
    if (!MayAdminister()) return kErrorAccessDenied;
    const std::string base = HexThumbprint(cert);
    // The key goes first, so a certificate never shows up without its key.
    if (cert.HasPrivateKey()) {
      const auto key = CertificateAccess::EncodePrivateKey(cert);
      if (!key) return key.error();
      if (Status written = files::WriteFileAtomically(folder_, base + kKeySuffix, *key, 0600); !written) return written;
    }
    const std::vector<std::uint8_t> der = cert.Der();
    if (der.empty()) return kNteFail;
    return files::WriteFileAtomically(folder_, base + kCertSuffix, der, 0644);
  });
}

Result<std::vector<Certificate>> CertStore::Enumerate() const {
  using R = Result<std::vector<Certificate>>;
  return detail::Guarded([&]() -> R {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
      std::string file = it->path().filename().string();
      if (IsCertificateFile(file)) files.push_back(std::move(file));
    }
    if (error && error != std::errc::no_such_file_or_directory) return R::Error(files::FromErrno(error.value()));
    std::sort(files.begin(), files.end());
    std::vector<Certificate> certs;
    for (const std::string& file : files) {
      if (auto cert = LoadCertificate(folder_ / file)) certs.push_back(std::move(*cert));
    }
    return certs;
  });
}

Result<Certificate> CertStore::FindByIssuerAndSerial(std::span<const std::uint8_t> issuer_der,
                                                     std::span<const std::uint8_t> serial) const {
  const auto wanted_serial = WithoutLeadingZeros(serial);
  return FindFirst(*this, [&](const Certificate& cert) {
    const std::vector<std::uint8_t> cert_serial = cert.SerialNumber();
    return std::ranges::equal(WithoutLeadingZeros(cert_serial), wanted_serial) &&
           std::ranges::equal(cert.IssuerDer(), issuer_der);
  });
}

Result<Certificate> CertStore::FindBySubject(std::string_view text) const {
  return FindFirst(*this, [&](const Certificate& cert) { return ContainsIgnoringCase(cert.SubjectText(), text); });
}

}  // namespace torven::platform::crypto
