// Authentication-package look-up and the primary-domain policy. Handles are
// numbers this process hands out and takes back; a closed or unknown one is
// STATUS_INVALID_HANDLE.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

#include "platform/accounts.h"
#include "platform/lsa.h"
#include "platform/lsa/lsa_internal.h"
#include "platform/text.h"

namespace torven::platform::lsa {
namespace {

// Hands out handles and answers package and domain queries on them. Connections and policies each
// have a HandleTable of their own, a mutex-guarded set of open numbers that lives as long as the
// process. A caller opens a handle, passes it to the calls that check it, and closes it with the
// call for its kind: LsaDeregisterLogonProcess for connections, LsaClose for policies. Memory
// returned by a policy query is separate from the handle and goes back through LsaFreeMemory.
class HandleTable {
 public:
  LSA_HANDLE Open() {
    std::lock_guard lock(mutex_);
    // Counts up before use, so the first handle is 1 and a closed number is not handed out again
    // by the next Open.
    const LSA_HANDLE handle = ++last_;
    open_.insert(handle);
    return handle;
  }
  bool IsOpen(LSA_HANDLE handle) {
    std::lock_guard lock(mutex_);
    return open_.contains(handle);
  }
  bool Close(LSA_HANDLE handle) {
    std::lock_guard lock(mutex_);
    // Looking up and erasing are one step under the lock, so of two threads closing the same
    // handle just one gets true.
    return open_.erase(handle) == 1;
  }

 private:
  std::mutex mutex_;
  LSA_HANDLE last_ = 0;
  std::set<LSA_HANDLE> open_;
};

// Separate from Policies, so equal numbers can be open in both: the first connection and the first
// policy are both 1, and neither table knows of the other's.
HandleTable& Connections() {
  static HandleTable table;
  return table;
}

HandleTable& Policies() {
  static HandleTable table;
  return table;
}

constexpr std::string_view kNegotiate = "negotiate";

}  // namespace

bool detail::IsOpenConnection(LSA_HANDLE handle) { return Connections().IsOpen(handle); }

NTSTATUS LsaConnectUntrusted(LSA_HANDLE* handle) {
  if (handle == nullptr) return STATUS_INVALID_PARAMETER;
  *handle = Connections().Open();
  return STATUS_SUCCESS;
}

NTSTATUS LsaLookupAuthenticationPackage(LSA_HANDLE handle, const LSA_STRING* name, ULONG* package) {
  if (!Connections().IsOpen(handle)) return STATUS_INVALID_HANDLE;
  if (name == nullptr || package == nullptr || name->Length > name->MaximumLength ||
      (name->Buffer == nullptr && name->Length != 0)) {
    return STATUS_INVALID_PARAMETER;
  }
  // The name is counted and needs no NUL. A null Buffer with length 0 becomes an empty name, which
  // matches no package.
  const std::string_view given(name->Buffer == nullptr ? "" : name->Buffer, name->Length);
  if (!text::EqualsIgnoringAsciiCase(given, kNegotiate)) return STATUS_NO_SUCH_PACKAGE;
  *package = kNegotiatePackageId;
  return STATUS_SUCCESS;
}

NTSTATUS LsaDeregisterLogonProcess(LSA_HANDLE handle) {
  return Connections().Close(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

NTSTATUS LsaOpenPolicy(const LSA_UNICODE_STRING* system, const LSA_OBJECT_ATTRIBUTES* attributes,
                       ACCESS_MASK /*access*/, LSA_HANDLE* policy) {
  if (attributes == nullptr || policy == nullptr) return STATUS_INVALID_PARAMETER;
  // A null or empty system name means this machine; naming another one is refused.
  if (system != nullptr && system->Length != 0) return STATUS_INVALID_PARAMETER;
  *policy = Policies().Open();
  return STATUS_SUCCESS;
}

// The caller owns the returned block and frees it with LsaFreeMemory. Without a primary domain the
// call still succeeds, with an empty name and a null Sid.
NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE policy, POLICY_INFORMATION_CLASS information, void** buffer) {
  if (!Policies().IsOpen(policy)) return STATUS_INVALID_HANDLE;
  if (buffer == nullptr || information != PolicyPrimaryDomainInformation) return STATUS_INVALID_PARAMETER;
  const std::optional<PrimaryDomain> domain = QueryPrimaryDomain();
  const std::u16string name = domain ? domain->name : std::u16string();
  const std::u16string sid = domain ? domain->sid : std::u16string();
  // One block: the record, then the name and the SID text, each terminated.
  const std::size_t size = sizeof(POLICY_PRIMARY_DOMAIN_INFO) + (name.size() + 1 + sid.size() + 1) * sizeof(char16_t);
  // The zeroed memory supplies both terminators, which the copies below leave out. For a
  // 4-character name the SID text starts 5 characters after the name does.
  void* block = std::calloc(1, size);
  if (block == nullptr) return STATUS_UNSUCCESSFUL;
  auto* info = new (block) POLICY_PRIMARY_DOMAIN_INFO{};
  auto* characters = reinterpret_cast<char16_t*>(info + 1);
  std::memcpy(characters, name.data(), name.size() * sizeof(char16_t));
  // The lengths are in bytes and leave out the terminator.
  info->Name = {static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), characters};
  if (!sid.empty()) {
    info->Sid = characters + name.size() + 1;
    std::memcpy(info->Sid, sid.data(), sid.size() * sizeof(char16_t));
  }
  *buffer = info;
  return STATUS_SUCCESS;
}

NTSTATUS LsaFreeMemory(void* buffer) {
  // Matches the calloc in LsaQueryInformationPolicy, and does nothing for null.
  std::free(buffer);
  return STATUS_SUCCESS;
}

NTSTATUS LsaClose(LSA_HANDLE handle) { return Policies().Close(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }

}  // namespace torven::platform::lsa
