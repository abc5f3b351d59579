// Lets the crypto sources of the platform library reach the OpenSSL objects
// inside a Certificate; never in the public API.
#pragma once

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {

struct CertificateAccess {
  // Borrowed pointers, valid while `cert` lives; Key() is null without a key.
  static X509* Cert(const Certificate& cert);
  static EVP_PKEY* Key(const Certificate& cert);
  // A Certificate taking ownership of `x509` (no key attached).
  static Certificate Adopt(detail::X509Ptr x509);
  // The attached private key as PKCS#8 DER; kCryptENoKeyProperty without one.
  static Result<SecureBytes> EncodePrivateKey(const Certificate& cert);
};

}  // namespace torven::platform::crypto
