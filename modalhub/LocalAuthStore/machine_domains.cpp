/*
 * Translates domain names between the form callers give, the form records store and the form
 * reports show. The two conversions take the computer name from the caller and undo one another
 * for the local machine, leaving other domains alone. The lookup of a trusted domain's second name
 * stands apart: it asks Windows for the trusts on each call and keeps nothing in between.
 */
#include "modalhub/LocalAuthStore/machine_domains.h"

#include <vector>

#include "common/settings/setting.h"
#include "platform/accounts.h"
#include "platform/text.h"

namespace torven::localauth {
namespace {

using platform::Win32Error;

constexpr std::uint32_t kAllTrustFlags = 63;
constexpr int kComputerNameTries = 3;
constexpr std::uint32_t kComputerNameBuffer = 17;

// DOMAIN_LIST_FLAG lives in the settings root's "TORVEN" subkey.
class DomainListSetting : public MHub::Setting {
 public:
  std::u16string GetKeyPath() const override { return RootPath() + u"\\TORVEN"; }
};

std::uint32_t TrustFlags() {
  std::uint32_t flags = 0;
  if (DomainListSetting().GetDWORDValue(u"DOMAIN_LIST_FLAG", flags) != platform::kSuccess) return kAllTrustFlags;
  // A zero or out-of-range setting counts like an unreadable one: 3 is used as it is, while 0 and
  // 64 both become 63.
  return flags == 0 || flags > kAllTrustFlags ? kAllTrustFlags : flags;
}

bool NameIs(const std::optional<std::u16string>& name, std::u16string_view wanted) {
  // A trust that lacks this name form never matches.
  return name && platform::text::EqualsIgnoringAsciiCase(*name, wanted);
}

}  // namespace

Win32Error GetLocalComputerName(std::u16string* name) {
  Win32Error error = platform::kSuccess;
  for (int attempt = 0; attempt < kComputerNameTries; ++attempt) {
    char16_t buffer[kComputerNameBuffer] = {};
    // Set anew on each try, since the call overwrites it: room going in, characters without the
    // NUL coming out.
    std::uint32_t size = kComputerNameBuffer;
    error = platform::GetComputerNameW(buffer, &size);
    if (error == platform::kSuccess) {
      name->assign(buffer, size);
      return error;
    }
  }
  return error;
}

std::u16string StoredDomainName(std::u16string_view domain, std::u16string_view computer_name) {
  return platform::text::EqualsIgnoringAsciiCase(domain, computer_name) ? kLocalDomain : std::u16string(domain);
}

std::u16string ReportedDomainName(std::u16string_view stored, std::u16string_view computer_name) {
  return std::u16string(stored == kLocalDomain ? computer_name : stored);
}

Win32Error OtherDomainNameForm(std::u16string_view domain, std::optional<std::u16string>* other) {
  other->reset();
  std::vector<platform::DomainTrust> trusts;
  const Win32Error error = platform::DsEnumerateDomainTrustsW(nullptr, TrustFlags(), &trusts);
  if (error != platform::kSuccess) return error;
  // A dot decides which form was given: corp.example is sought among the DNS names, CORP among the
  // NetBIOS names.
  const bool dns_form = domain.find(u'.') != std::u16string_view::npos;
  for (const platform::DomainTrust& trust : trusts) {
    if (NameIs(dns_form ? trust.dns_name : trust.netbios_name, domain)) {
      *other = dns_form ? trust.netbios_name : trust.dns_name;
      return platform::kSuccess;
    }
  }
  return platform::kSuccess;
}

}  // namespace torven::localauth
