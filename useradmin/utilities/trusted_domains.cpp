/*
 * Collects the names of trusted domains and puts them into a dialog's combo box, optionally after
 * the computer's own name. The filling function gathers everything it needs before it clears the
 * control, so an early failure leaves the old entries in place. A failed domain enumeration is not
 * such a failure and just adds no domains.
 */
#include "useradmin/utilities/trusted_domains.h"

#include "logon/common/settings/gina_setting.h"
#include "platform/accounts.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/window_messages.h"
#include "useradmin/utilities/computer_name.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {
namespace {

using platform::Win32Error;
namespace ui = platform::ui;

constexpr Win32Error kErrorInvalidDomainName = 1209;

// SendMessage returns only after the combo box has handled the text, so a temporary string is
// enough.
void AddString(ui::WindowHandle combo, const std::u16string& text) {
  (void)ui::SendMessage(combo, ui::kCbAddString, 0, reinterpret_cast<ui::LParam>(text.c_str()));
}

}  // namespace

Win32Error EnumTrustedDomains(std::vector<std::u16string>& domains, std::uint32_t name_form) {
  domains.clear();
  const std::uint32_t flags = ReadDomainListFlag(ProductSubkey(u"TORVEN"));
  std::vector<platform::DomainTrust> trusts;
  // `domains` was emptied above, so this return leaves no names of an earlier call.
  if (const Win32Error error = platform::DsEnumerateDomainTrustsW(nullptr, flags, &trusts)) return error;
  for (const platform::DomainTrust& trust : trusts) {
    // A trust without a NetBIOS name is skipped, whereas one without a DNS name fails the whole
    // DNS list.
    if (name_form == kDomainNameNetbios && trust.netbios_name) domains.push_back(*trust.netbios_name);
    if (name_form != kDomainNameDns) continue;
    if (!trust.dns_name) {
      // Drops the names gathered so far, so callers never see a partial list.
      domains.clear();
      return kErrorInvalidDomainName;
    }
    domains.push_back(*trust.dns_name);
  }
  return platform::kSuccess;
}

bool FillLogonToList(ui::WindowHandle dialog, std::uint32_t suffix_id, std::uint32_t name_form, bool with_computer) {
  const ui::WindowHandle combo = ui::GetDlgItem(dialog, kLogonToListControl);
  if (combo == 0) return false;
  std::u16string suffix;
  (void)LoadStringCopy(suffix_id, suffix);
  std::u16string computer;
  // Must stay above the reset, or a failure would leave the list empty.
  if (with_computer && GetComputerNameText(computer) != platform::kSuccess) return false;
  std::vector<std::u16string> domains;
  (void)EnumTrustedDomains(domains, name_form);
  (void)ui::SendMessage(combo, ui::kCbResetContent, 0, 0);
  if (with_computer) AddString(combo, computer + suffix);
  for (const std::u16string& domain : domains) AddString(combo, domain);
  return true;
}

}  // namespace torven::useradmin
