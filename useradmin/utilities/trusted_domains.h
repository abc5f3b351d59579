// The domains this computer trusts, and the "logon to" list built from
// them: the computer itself (with a suffix such as "(this computer)") and
// each trusted domain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::useradmin {

// Name forms of the list.
inline constexpr std::uint32_t kDomainNameNetbios = 1;
inline constexpr std::uint32_t kDomainNameDns = 2;

// The combo box the logon-to list goes into.
inline constexpr std::uint32_t kLogonToListControl = 1024;

// The names of the trusted domains of the kinds DOMAIN_LIST_FLAG (of the
// product settings subkey TORVEN) names, every kind when it is unreadable
// or outside 1..63, into `domains` (emptied first): the NetBIOS names for
// kDomainNameNetbios, the DNS names for kDomainNameDns. 0, 1209 when a
// domain has no DNS name in that form, or the error of reading the trusts
// (1355 on a machine that trusts none); `domains` is empty on failure.
platform::Win32Error EnumTrustedDomains(std::vector<std::u16string>& domains, std::uint32_t name_form);

// Fills combo box 1024 of `dialog`: with `with_computer`, first the
// computer name directly followed by string `suffix_id`; then the trusted
// domains in `name_form`, none when they cannot be read (a stand-alone
// machine keeps its computer entry). False, the list untouched, when the
// combo box does not exist or the computer name cannot be read.
bool FillLogonToList(platform::ui::WindowHandle dialog, std::uint32_t suffix_id, std::uint32_t name_form,
                     bool with_computer);

}  // namespace torven::useradmin
