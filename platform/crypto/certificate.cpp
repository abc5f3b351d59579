// X.509 certificates over OpenSSL's X509, with an optional private key.
// The OpenSSL objects are reference-counted and never changed once built,
// so a copy of a Certificate shares them instead of re-encoding.
#include <openssl/pem.h>

#include "platform/crypto.h"
#include "platform/crypto/certificate_access.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

using detail::EvpPkeyPtr;
using detail::X509Ptr;

// Larger input is not a certificate or key we would ever hold.
constexpr std::size_t kMaxEncodedSize = 1 << 20;

// DER input starts with a SEQUENCE tag; anything else is taken for PEM.
bool LooksLikeDer(std::span<const std::uint8_t> bytes) { return !bytes.empty() && bytes[0] == 0x30; }

// Encrypted PEM keys are refused rather than prompting on the terminal.
int NoPassword(char*, int, int, void*) { return 0; }

// Decodes one object: DER filling all of `bytes`, or the first in PEM text.
template <class Ptr, class DecodeDer, class DecodePem>
Ptr ParseDerOrPem(std::span<const std::uint8_t> bytes, DecodeDer decode_der, DecodePem decode_pem) {
  if (LooksLikeDer(bytes)) {
    const unsigned char* cursor = bytes.data();
    Ptr object(decode_der(&cursor, static_cast<long>(bytes.size())));
    return cursor == bytes.data() + bytes.size() ? std::move(object) : nullptr;
  }
  const detail::BioPtr bio = detail::ReadBio(bytes);
  return Ptr(bio ? decode_pem(bio.get()) : nullptr);
}

X509Ptr ParseX509(std::span<const std::uint8_t> bytes) {
  return ParseDerOrPem<X509Ptr>(
      bytes, [](const unsigned char** cursor, long size) { return d2i_X509(nullptr, cursor, size); },
      [](BIO* bio) { return PEM_read_bio_X509(bio, nullptr, nullptr, nullptr); });
}

EvpPkeyPtr ParsePrivateKey(std::span<const std::uint8_t> bytes) {
  return ParseDerOrPem<EvpPkeyPtr>(
      bytes, [](const unsigned char** cursor, long size) { return d2i_AutoPrivateKey(nullptr, cursor, size); },
      [](BIO* bio) { return PEM_read_bio_PrivateKey(bio, nullptr, NoPassword, nullptr); });
}

std::string NameText(const X509_NAME* name) {
  constexpr unsigned long kFlags =
      (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN;
  const detail::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, kFlags) < 0) {
    ERR_clear_error();
    return {};
  }
  char* text = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &text);
  return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

// The content octets of a DER INTEGER (its tag and length stripped).
std::vector<std::uint8_t> IntegerContent(std::vector<std::uint8_t> der) {
  if (der.size() < 2) return {};
  const std::size_t header = der[1] < 0x80 ? 2 : 2 + (der[1] & 0x7F);
  if (header > der.size()) return {};
  der.erase(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(header));
  return der;
}

}  // namespace

struct Certificate::Impl {
  X509Ptr cert;
  EvpPkeyPtr key;  // null without a private key
};

Certificate::Certificate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Certificate::Certificate(const Certificate& other) : impl_(std::make_unique<Impl>()) {
  X509_up_ref(other.impl_->cert.get());
  impl_->cert.reset(other.impl_->cert.get());
  if (other.impl_->key) {
    EVP_PKEY_up_ref(other.impl_->key.get());
    impl_->key.reset(other.impl_->key.get());
  }
}

Certificate& Certificate::operator=(const Certificate& other) {
  if (this != &other) *this = Certificate(other);
  return *this;
}

Certificate::Certificate(Certificate&&) noexcept = default;
Certificate& Certificate::operator=(Certificate&&) noexcept = default;
Certificate::~Certificate() = default;

Result<Certificate> Certificate::Parse(std::span<const std::uint8_t> der_or_pem) {
  return detail::Guarded([&]() -> Result<Certificate> {
    if (der_or_pem.empty() || der_or_pem.size() > kMaxEncodedSize) {
      return Result<Certificate>::Error(kCryptEAsn1BadTag);
    }
    X509Ptr cert = ParseX509(der_or_pem);
    if (!cert) return Result<Certificate>::Error(detail::Fail(kCryptEAsn1BadTag));
    return CertificateAccess::Adopt(std::move(cert));
  });
}

std::vector<std::uint8_t> Certificate::Der() const { return detail::EncodeDer(impl_->cert.get(), i2d_X509); }

std::vector<std::uint8_t> Certificate::SubjectDer() const {
  return detail::EncodeDer(X509_get_subject_name(impl_->cert.get()), i2d_X509_NAME);
}

std::vector<std::uint8_t> Certificate::IssuerDer() const {
  return detail::EncodeDer(X509_get_issuer_name(impl_->cert.get()), i2d_X509_NAME);
}

std::string Certificate::SubjectText() const { return NameText(X509_get_subject_name(impl_->cert.get())); }

std::string Certificate::IssuerText() const { return NameText(X509_get_issuer_name(impl_->cert.get())); }

std::vector<std::uint8_t> Certificate::SerialNumber() const {
  return IntegerContent(detail::EncodeDer(X509_get0_serialNumber(impl_->cert.get()), i2d_ASN1_INTEGER));
}

Thumbprint Certificate::GetThumbprint() const {
  Thumbprint thumbprint{};
  unsigned int size = 0;
  // SHA-1 of a certificate in memory cannot fail short of a broken library.
  if (X509_digest(impl_->cert.get(), EVP_sha1(), thumbprint.data(), &size) != 1) ERR_clear_error();
  return thumbprint;
}

Status Certificate::AttachPrivateKey(std::span<const std::uint8_t> der_or_pem) {
  if (der_or_pem.empty() || der_or_pem.size() > kMaxEncodedSize) return kNteBadKey;
  EvpPkeyPtr key = ParsePrivateKey(der_or_pem);
  if (!key || X509_check_private_key(impl_->cert.get(), key.get()) != 1) return detail::Fail(kNteBadKey);
  impl_->key = std::move(key);
  return {};
}

bool Certificate::HasPrivateKey() const { return impl_->key != nullptr; }

X509* CertificateAccess::Cert(const Certificate& cert) { return cert.impl_->cert.get(); }

EVP_PKEY* CertificateAccess::Key(const Certificate& cert) { return cert.impl_->key.get(); }

Certificate CertificateAccess::Adopt(X509Ptr x509) {
  auto impl = std::make_unique<Certificate::Impl>();
  impl->cert = std::move(x509);
  return Certificate(std::move(impl));
}

Result<SecureBytes> CertificateAccess::EncodePrivateKey(const Certificate& cert) {
  EVP_PKEY* key = Key(cert);
  if (key == nullptr) return Result<SecureBytes>::Error(kCryptENoKeyProperty);
  const std::unique_ptr<PKCS8_PRIV_KEY_INFO, detail::Deleter<PKCS8_PRIV_KEY_INFO_free>> info(EVP_PKEY2PKCS8(key));
  const int size = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : 0;
  if (size <= 0) return Result<SecureBytes>::Error(detail::Fail(kNteBadKey));
  // Encode straight into wiping storage, so no other copy of the key is made.
  SecureBytes der(static_cast<std::size_t>(size));
  unsigned char* cursor = der.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &cursor) != size) return Result<SecureBytes>::Error(detail::Fail(kNteBadKey));
  return der;
}

}  // namespace torven::platform::crypto
