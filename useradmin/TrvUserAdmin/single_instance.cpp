/*
 * Describes the access list of the single-instance mutex: one allow entry for the given account,
 * or an error when there is no SID to grant to.
 */
#include "useradmin/TrvUserAdmin/single_instance.h"

#include "platform/text.h"

namespace torven::useradmin {
namespace {

constexpr platform::Win32Error kErrorInvalidSid = 1337;
// The ACL header, then one entry: its header and mask before the SID.
constexpr std::uint32_t kAclHeaderBytes = 8;
constexpr std::uint32_t kAceBytesBeforeSid = 8;

}  // namespace

platform::Result<platform::MutexDescriptor> SingleInstanceMutexDescriptor(const std::optional<platform::Sid>& account) {
  if (!account) return platform::Result<platform::MutexDescriptor>::Error(kErrorInvalidSid);
  platform::MutexDescriptor descriptor;
  descriptor.acl_revision = platform::kAclRevision;
  // The size follows the SID's length: a SID of 28 bytes gives 8 + 8 + 28 = 44.
  descriptor.acl_size = kAclHeaderBytes + kAceBytesBeforeSid + static_cast<std::uint32_t>(account->bytes().size());
  descriptor.dacl = {{platform::kAccessAllowedAceType, platform::kMutexAllAccessMask,
                      platform::text::Utf16ToUtf8Lossy(account->Text())}};
  return descriptor;
}

}  // namespace torven::useradmin
