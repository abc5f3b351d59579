/*
 * Finds certificates by issuer and serial number, and signs or verifies messages with them.
 * SignMessage and VerifyMessage both begin with FindCertificate and pass its error on, so a
 * certificate that is not found ends the call before any message work. Nothing is kept between
 * calls: each lookup opens the store again.
 */
#include "bioframework/cryptobridge/certificates.h"

#include "platform/cert_store.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;

constexpr char kTrustedStore[] = "ROOT";

bool IsUsable(const NVCB_BLOB& blob) { return blob.cbData != 0 && blob.pbData != nullptr; }

// Takes pointer and length as they stand, so FindCertificate tests both blobs with IsUsable before
// it calls this.
std::span<const std::uint8_t> View(const NVCB_BLOB& blob) { return {blob.pbData, blob.cbData}; }

}  // namespace

std::vector<std::uint8_t> ReverseBytes(std::span<const std::uint8_t> bytes) {
  // The blob bytes 39 30 (hex, the number 12345) become 30 39; a second reversal restores them.
  return std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend());
}

platform::Result<crypto::Certificate> FindCertificate(const CERT_ISSUER_SERIAL_NUMBER* name) {
  if (name == nullptr || !IsUsable(name->Issuer) || !IsUsable(name->SerialNumber)) {
    return platform::Result<crypto::Certificate>::Error(platform::kErrorInvalidParameter);
  }
  auto store = crypto::CertStore::Open(kTrustedStore);
  if (!store) return platform::Result<crypto::Certificate>::Error(store.error());
  return store->FindByIssuerAndSerial(View(name->Issuer), ReverseBytes(View(name->SerialNumber)));
}

platform::Result<std::vector<std::uint8_t>> SignMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                                        std::span<const std::uint8_t> content) {
  auto certificate = FindCertificate(name);
  if (!certificate) return platform::Result<std::vector<std::uint8_t>>::Error(certificate.error());
  // Signing needs the private key, which the lookup does not insist on, so a certificate that was
  // found can still fail here.
  return crypto::SignMessage(*certificate, crypto::kOidSha1Rsa, content);
}

platform::Result<CSecureBuffer> VerifyMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                              std::span<const std::uint8_t> message) {
  auto certificate = FindCertificate(name);
  using Content = platform::Result<CSecureBuffer>;
  if (!certificate) return Content::Error(certificate.error());
  auto verified = crypto::VerifyMessageSignature(message);
  if (!verified) return Content::Error(verified.error());
  // Copied before the signer is compared, so this copy wipes itself on the refusal path as well.
  CSecureBuffer content(verified->content.data(), verified->content.size());
  // The signature was checked with the certificate the message carries;
  // only when that is the stored one, whole, is the signer the named one.
  if (verified->signer.Der() != certificate->Der()) return Content::Error(crypto::kCryptESignerNotFound);
  return content;
}

}  // namespace torven::cryptobridge
