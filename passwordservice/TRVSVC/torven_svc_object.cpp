/*
 * Turns a password check into one logon attempt: the texts are copied, the logon is tried, and its
 * error code alone decides both the flag and the HRESULT.
 */
#include "passwordservice/TRVSVC/torven_svc_object.h"

#include "platform/accounts.h"
#include "platform/secure_bytes.h"

namespace torven::trvsvc {
namespace {

using namespace com;

// A copy of the text up to its first zero character (a null BSTR is
// empty), which wipes itself.
platform::SecureU16String CopyText(BSTR text) {
  const std::u16string_view view = BstrView(text);
  // Without a zero, find gives npos and substr keeps the whole text; u"ab\0cd" becomes u"ab".
  return platform::SecureU16String(view.substr(0, view.find(u'\0')));
}

}  // namespace

HRESULT TorvenSvc::VerifyTorvenPassword(BSTR* user_name, BSTR* domain, BSTR* password, VARIANT_BOOL* result) {
  if (user_name == nullptr || domain == nullptr || password == nullptr || result == nullptr) return E_POINTER;
  const platform::SecureU16String user = CopyText(*user_name);
  const platform::SecureU16String domain_name = CopyText(*domain);
  const platform::SecureU16String secret = CopyText(*password);
  platform::LogonToken token;
  const platform::Win32Error error =
      platform::LogonUserW(user.c_str(), domain_name.c_str(), secret.c_str(), platform::LOGON32_LOGON_INTERACTIVE,
                           platform::LOGON32_PROVIDER_DEFAULT, &token);
  // A wrong password, 1326, leaves as 0x8007052E with the flag false.
  if (error != platform::kSuccess) {
    *result = VARIANT_FALSE;
    return HRESULT_FROM_WIN32(error);
  }
  // Only the verdict is wanted, so the token stops counting as open here.
  token.Close();
  *result = VARIANT_TRUE;
  return S_OK;
}

}  // namespace torven::trvsvc
