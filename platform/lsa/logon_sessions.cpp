// Logon sessions and their lock state, as private files under
// <machine root>/lsa/sessions: "low high locked domain-bytes user-bytes\n"
// and then the UTF-8 domain and user, so any name survives the round trip.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/lsa/lsa_internal.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "platform/settings/private_file.h"
#include "platform/text.h"

namespace torven::platform::lsa {
namespace {

// Keeps one small file per session, named by the session number, holding the logon's id, lock flag
// and account names. SaveLogonSession writes the whole record and Parse reads it back for
// QueryLogonSession, so the two must agree on the format. Locking is a read, a changed flag and a
// full rewrite, while logging off deletes the file. Nothing is cached in memory: each query reads
// the file again.
constexpr const char* kFolder = "lsa/sessions";
constexpr std::size_t kMaxRecordSize = 4096;
constexpr Win32Error kErrorNotFound = 1168;  // ERROR_NOT_FOUND

std::string FileName(std::uint32_t session_id) { return std::to_string(session_id); }

std::optional<LogonSession> Parse(const SecureBytes& bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The header holds only numbers, so the first newline ends it even when a name contains one.
  const std::size_t line_end = all.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string header(all.substr(0, line_end));
  unsigned long low = 0;
  long high = 0;
  int locked = 0;
  std::size_t domain_size = 0;
  std::size_t user_size = 0;
  if (std::sscanf(header.c_str(), "%lu %ld %d %zu %zu", &low, &high, &locked, &domain_size, &user_size) != 5) {
    return std::nullopt;
  }
  const std::string_view names = all.substr(line_end + 1);
  // The sizes must account for the names exactly. For "7 0 1 4 3\nHOMEann" the names take 7 bytes:
  // 4 for HOME, and 7 - 4 = 3 for ann. Testing the domain first keeps the subtraction from
  // wrapping.
  if (domain_size > names.size() || user_size != names.size() - domain_size) return std::nullopt;
  LogonSession logon;
  logon.logon_id = {static_cast<DWORD>(low), static_cast<LONG>(high)};
  logon.locked = locked != 0;
  logon.domain = text::Utf8ToUtf16Lossy(names.substr(0, domain_size));
  logon.user = text::Utf8ToUtf16Lossy(names.substr(domain_size));
  return logon;
}

}  // namespace

namespace detail {

Status SaveLogonSession(std::uint32_t session_id, const LogonSession& logon) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // Converted before the header is built because the sizes count UTF-8 bytes, not characters: "é"
  // counts as 2.
  const std::string domain = text::Utf16ToUtf8Lossy(logon.domain);
  const std::string user = text::Utf16ToUtf8Lossy(logon.user);
  std::string record = std::to_string(logon.logon_id.LowPart) + ' ' + std::to_string(logon.logon_id.HighPart) + ' ' +
                       (logon.locked ? "1" : "0") + ' ' + std::to_string(domain.size()) + ' ' +
                       std::to_string(user.size()) + '\n' + domain + user;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
  // The owner-only mode has to stay, since QueryLogonSession rejects a file that is not private to
  // its owner.
  return files::WriteFileAtomically(MachineFolder(kFolder), FileName(session_id), bytes, S_IRUSR | S_IWUSR);
}

}  // namespace detail

// A missing, unreadable, non-private or malformed record gives nullopt alike, so callers treat
// each of these as no logon.
std::optional<LogonSession> QueryLogonSession(std::uint32_t session_id) {
  auto contents = files::ReadPrivateFile(MachineRoot() / kFolder / FileName(session_id), kMaxRecordSize);
  if (!contents || !files::PrivateToOwner(contents->info)) return std::nullopt;
  return Parse(contents->bytes);
}

// The id and names are kept, so the same person can unlock later. Locking a session that is
// already locked writes the same record again.
Status LockWorkstation(std::uint32_t session_id) {
  std::optional<LogonSession> logon = QueryLogonSession(session_id);
  if (!logon) return kErrorNotFound;
  logon->locked = true;
  return detail::SaveLogonSession(session_id, *logon);
}

Status Logoff(std::uint32_t session_id) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // The error is dropped, so logging off a session that has no record succeeds.
  std::error_code ignored;
  std::filesystem::remove(MachineRoot() / kFolder / FileName(session_id), ignored);
  return {};
}

}  // namespace torven::platform::lsa
