/*
 * Answers questions about accounts by asking Windows and reducing the replies to a Win32 error or
 * a flag. The administrator check for a named account looks at this computer's local groups first
 * and goes on to a domain controller only when the caller asks for it, ending in the global group
 * check. The check of the running code works on a token instead and needs no account name. Nothing
 * is cached, so a later call sees changed memberships.
 */
#include "useradmin/utilities/accounts.h"

#include <new>
#include <vector>

#include "platform/accounts.h"
#include "platform/security.h"
#include "platform/text.h"
#include "useradmin/utilities/computer_name.h"

namespace torven::useradmin {

namespace {

constexpr std::u16string_view kAdministrators = u"Administrators";
constexpr std::u16string_view kDomainAdmins = u"Domain Admins";

// The comparison is exact, case included, so the group constants must be spelled as the system
// returns them.
bool Holds(const std::vector<std::u16string>& groups, std::u16string_view group) {
  for (const std::u16string& name : groups) {
    if (name == group) return true;
  }
  return false;
}

}  // namespace

platform::Win32Error GetCurrentUserName(std::u16string& name, std::uint32_t format) {
  name.clear();
  std::uint32_t size = 0;
  // The first call has no buffer and is expected to fail with kErrorMoreData, leaving the needed
  // length in size. Another result ends the query with the name still empty.
  platform::Win32Error error = platform::GetUserNameExW(format, nullptr, &size);
  if (error != platform::kErrorMoreData) return error;
  std::vector<char16_t> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return platform::kErrorNotEnoughMemory;
  }
  error = platform::GetUserNameExW(format, buffer.data(), &size);
  // On success size no longer counts the terminator, so the name is taken without it.
  if (error == platform::kSuccess) name.assign(buffer.data(), size);
  return error;
}

// The text must not view either output string, since one output is written before the rest of the
// text is read. The backslash is tried first: "a\b@c" gives domain "a" and user "b@c". A leading
// backslash, as in "\taro", still returns true, with an empty domain.
bool SplitAccountName(std::u16string_view text, std::u16string& user, std::u16string& domain) {
  if (const std::size_t slash = text.find(u'\\'); slash != std::u16string_view::npos) {
    domain = text.substr(0, slash);
    user = text.substr(slash + 1);
    return true;
  }
  if (const std::size_t at = text.find(u'@'); at != std::u16string_view::npos) {
    user = text.substr(0, at);
    domain = text.substr(at + 1);
    return true;
  }
  user = text;
  domain.clear();
  return false;
}

platform::Win32Error IsDomainLogon(bool& is_domain) {
  // A failed query returns with this value still set, so the flag means something only when the
  // result is 0.
  is_domain = true;
  platform::WkstaUserInfo1 info;
  if (const platform::Win32Error error = platform::NetWkstaUserGetInfo(nullptr, 1, &info)) return error;
  std::u16string computer;
  if (const platform::Win32Error error = GetComputerNameText(computer)) return error;
  if (platform::text::EqualsIgnoringAsciiCase(info.logon_domain, computer)) is_domain = false;
  return platform::kSuccess;
}

bool IsAdministrator() {
  auto token = platform::OpenThreadToken(platform::kTokenQuery, true);
  // Only a thread without a token falls back to the process token. Another failure to open the
  // thread's token ends in false, so an impersonating thread is not judged by the process's
  // rights.
  if (!token && token.error() == platform::kErrorNoToken) token = platform::OpenProcessToken(platform::kTokenQuery);
  if (!token) return false;
  bool member = false;
  return platform::CheckTokenMembership(&*token, platform::AdministratorsSid(), &member) == platform::kSuccess &&
         member;
}

platform::Win32Error CheckAdministratorAccount(std::u16string_view domain, std::u16string_view user,
                                               bool check_domain) {
  // Domain "CORP" and user "taro" give "CORP\taro"; an empty domain gives plain "taro", without a
  // backslash.
  const std::u16string account = domain.empty() ? std::u16string(user) : std::u16string(domain) + u'\\' +
                                                                              std::u16string(user);
  std::vector<std::u16string> groups;
  // The flags are 0, so groups reached only through another group are not listed.
  if (const platform::Win32Error error = platform::NetUserGetLocalGroups(nullptr, account.c_str(), 0, 0, &groups)) {
    return error;
  }
  if (Holds(groups, kAdministrators)) return platform::kSuccess;
  if (!check_domain) return kErrorMemberNotInGroup;
  if (domain.empty()) return kErrorBadArguments;
  platform::DomainControllerInfo controller;
  // The primary controller is required here, and the name it returns becomes the server that is
  // asked for the user's global groups.
  if (const platform::Win32Error error = platform::DsGetDcNameW(nullptr, std::u16string(domain).c_str(),
                                                                platform::kDsPdcRequired, &controller)) {
    return error;
  }
  return IsDomainGroupMember(controller.controller_name, user, kDomainAdmins);
}

platform::Win32Error IsDomainGroupMember(std::u16string_view server, std::u16string_view user,
                                         std::u16string_view group) {
  std::vector<std::u16string> groups;
  // The user name goes without its domain, because the server already decides which domain's
  // accounts are searched.
  if (const platform::Win32Error error = platform::NetUserGetGroups(std::u16string(server).c_str(),
                                                                    std::u16string(user).c_str(), 0, &groups)) {
    return error;
  }
  return Holds(groups, group) ? platform::kSuccess : kErrorMemberNotInGroup;
}

}  // namespace torven::useradmin
