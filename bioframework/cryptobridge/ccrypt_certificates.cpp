// CCrypt's certificate lookup and signed messages, over the platform's
// certificate store "ROOT" and its PKCS#7 messages.
#include "bioframework/cryptobridge/ccrypt.h"
#include "platform/cert_store.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;
using platform::Result;
using platform::Status;

constexpr char kTrustedStore[] = "ROOT";

bool IsUsable(const NVCB_BLOB& blob) { return blob.cbData != 0 && blob.pbData != nullptr; }

std::span<const std::uint8_t> View(const NVCB_BLOB& blob) { return {blob.pbData, blob.cbData}; }

// The serial number as the store takes it: most significant byte first.
std::vector<std::uint8_t> StoreSerial(const NVCB_BLOB& blob) {
  const std::span<const std::uint8_t> bytes = View(blob);
  return std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend());
}

}  // namespace

Status CCrypt::FindCertificate(const CERT_ISSUER_SERIAL_NUMBER* name) {
  certificate_.reset();
  if (name == nullptr || !IsUsable(name->Issuer) || !IsUsable(name->SerialNumber)) {
    return platform::kErrorInvalidParameter;
  }
  auto store = crypto::CertStore::Open(kTrustedStore);
  if (!store) return store.error();
  auto found = store->FindByIssuerAndSerial(View(name->Issuer), StoreSerial(name->SerialNumber));
  if (!found) return found.error();
  certificate_.emplace(std::move(*found));
  return {};
}

Result<std::vector<std::uint8_t>> CCrypt::SignMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                                      std::span<const std::uint8_t> content) {
  if (Status found = FindCertificate(name); !found) return Result<std::vector<std::uint8_t>>::Error(found.error());
  return crypto::SignMessage(*certificate_, crypto::kOidSha1Rsa, content);
}

Result<CSecureBuffer> CCrypt::VerifyMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                            std::span<const std::uint8_t> message) {
  using Content = Result<CSecureBuffer>;
  if (Status found = FindCertificate(name); !found) return Content::Error(found.error());
  auto verified = crypto::VerifyMessageSignature(message);
  if (!verified) return Content::Error(verified.error());
  CSecureBuffer content(verified->content.data(), verified->content.size());
  // The signature was checked with the certificate the message carries;
  // only when that is the stored one, whole, is the signer the named one.
  if (verified->signer.Der() != certificate_->Der()) return Content::Error(crypto::kCryptESignerNotFound);
  return content;
}

}  // namespace torven::cryptobridge
