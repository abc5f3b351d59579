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

namespace torven::platform::crypto {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxStoreName = 64;
constexpr std::size_t kMaxFileSize = 1 << 20;  // far above any certificate or key
constexpr Win32Error kErrorDiskFull = 112;
constexpr const char* kCertSuffix = ".cer";
constexpr const char* kKeySuffix = ".key";

// -1: no override; 0 / 1: the test's answer.
std::atomic<int> g_admin_override{-1};

bool MayAdminister() {
  const int forced = g_admin_override.load();
  return forced >= 0 ? forced == 1 : geteuid() == 0;
}

Win32Error FromErrno(int error) {
  switch (error) {
    case EACCES: case EPERM: case EROFS: return kErrorAccessDenied;
    case ENOENT: case ENOTDIR: return kErrorPathNotFound;
    case ENOSPC: case EDQUOT: return kErrorDiskFull;
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorInternal;
  }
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

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (a late write error).
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

Status WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return FromErrno(written < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Status SyncFolder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return FromErrno(errno);
  return {};
}

// Writes `bytes` as `folder`/`file` with `mode`: into a temporary file that
// is synced and then renamed over the old one, so neither a reader nor a
// crash ever sees a half-written file.
Status WriteFileAtomically(const fs::path& folder, const std::string& file, std::span<const std::uint8_t> bytes,
                           mode_t mode) {
  std::string temp = (folder / ".tmp-XXXXXX").string();
  UniqueFd fd(::mkstemp(temp.data()));  // created with mode 0600
  if (fd.get() < 0) return FromErrno(errno);
  Status status = ::fchmod(fd.get(), mode) == 0 ? WriteAll(fd.get(), bytes) : Status(FromErrno(errno));
  if (status && ::fsync(fd.get()) != 0) status = FromErrno(errno);
  if (status && !fd.Close()) status = FromErrno(errno);
  if (status && std::rename(temp.c_str(), (folder / file).c_str()) != 0) status = FromErrno(errno);
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  return SyncFolder(folder);
}

// Reads a whole file of at most kMaxFileSize bytes into `Bytes`.
template <class Bytes>
Result<Bytes> ReadFile(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return Result<Bytes>::Error(FromErrno(errno));
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    return Result<Bytes>::Error(kErrorInvalidData);
  }
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  bytes.resize(total);
  return bytes;
}

// A certificate file with its key file, if there is one and it fits; nothing
// when the certificate cannot be read.
std::optional<Certificate> LoadCertificate(const fs::path& cert_file) {
  const auto der = ReadFile<std::vector<std::uint8_t>>(cert_file);
  if (!der) return std::nullopt;
  auto cert = Certificate::Parse(*der);
  if (!cert) return std::nullopt;
  fs::path key_file = cert_file;
  key_file.replace_extension(kKeySuffix);
  if (const auto key = ReadFile<SecureBytes>(key_file); key) {
    // A key that does not fit is left on disk untouched; the certificate is still usable.
    (void)cert->AttachPrivateKey(*key);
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
      if (Status written = WriteFileAtomically(folder_, base + kKeySuffix, *key, 0600); !written) return written;
    }
    const std::vector<std::uint8_t> der = cert.Der();
    if (der.empty()) return kNteFail;
    return WriteFileAtomically(folder_, base + kCertSuffix, der, 0644);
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
    if (error && error != std::errc::no_such_file_or_directory) return R::Error(FromErrno(error.value()));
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
