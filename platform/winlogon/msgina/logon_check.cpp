#include "platform/winlogon/msgina/logon_check.h"

#include <string>

#include "platform/accounts.h"

namespace torven::platform::msgina {

Win32Error CheckLogon(std::u16string_view domain, std::u16string_view user, std::u16string_view password,
                      LogonKind kind) {
  const std::u16string user_text(user);
  const std::u16string domain_text(domain);
  const std::u16string password_text(password);
  LogonToken token;
  return LogonUserW(user_text.c_str(), domain_text.c_str(), password_text.c_str(),
                    kind == LogonKind::kUnlock ? LOGON32_LOGON_UNLOCK : LOGON32_LOGON_INTERACTIVE,
                    LOGON32_PROVIDER_DEFAULT, &token);
}

}  // namespace torven::platform::msgina
