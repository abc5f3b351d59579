#include "bioframework/cryptobridge/certificates.h"

#include <algorithm>

#include "platform/cert_store.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;

constexpr char kTrustedStore[] = "ROOT";

bool IsUsable(const NVCB_BLOB& blob) { return blob.cbData != 0 && blob.pbData != nullptr; }

std::span<const std::uint8_t> View(const NVCB_BLOB& blob) { return {blob.pbData, blob.cbData}; }

// Serial numbers compared as numbers: leading zero bytes do not count.
std::span<const std::uint8_t> Significant(std::span<const std::uint8_t> big_endian) {
  const auto first = std::find_if(big_endian.begin(), big_endian.end(), [](std::uint8_t b) { return b != 0; });
  return big_endian.subspan(static_cast<std::size_t>(first - big_endian.begin()));
}

bool SameCertificateName(const crypto::Certificate& a, const crypto::Certificate& b) {
  const auto serial_a = a.SerialNumber();
  const auto serial_b = b.SerialNumber();
  return a.IssuerDer() == b.IssuerDer() && std::ranges::equal(Significant(serial_a), Significant(serial_b));
}

}  // namespace

std::vector<std::uint8_t> ReverseBytes(std::span<const std::uint8_t> bytes) {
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
  return crypto::SignMessage(*certificate, crypto::AlgId::kSha1, content);
}

platform::Result<CSecureBuffer> VerifyMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                              std::span<const std::uint8_t> message) {
  auto certificate = FindCertificate(name);
  using Content = platform::Result<CSecureBuffer>;
  if (!certificate) return Content::Error(certificate.error());
  auto verified = crypto::VerifyMessageSignature(message);
  if (!verified) return Content::Error(verified.error());
  CSecureBuffer content(verified->content.data(), verified->content.size());
  if (!SameCertificateName(verified->signer, *certificate)) return Content::Error(crypto::kCryptESignerNotFound);
  return content;
}

}  // namespace torven::cryptobridge
