// PKCS#7 signed messages with the content inside, over OpenSSL's PKCS7.
//
// Signing makes the form CryptSignMessage makes for its callers' peers: the
// signer's certificate as the only one, the hash algorithm identifier the
// caller names (without parameters) and no authenticated or unauthenticated
// attributes, so the signature is over the content's digest itself.
//
// Verification trusts no byte the signature does not cover: the message
// must be DER that re-encodes to itself; versions and algorithm parameters
// are pinned; the signer certificate must match the signer's issuer and
// serial byte for byte (not just by OpenSSL's looser name comparison), and
// its signature algorithm must fit its key; a signing-certificate
// attribute, when present, must name that certificate. Whether the
// certificate is trusted is for the caller to decide.
#include <openssl/ess.h>
#include <openssl/objects.h>

#include <algorithm>

#include "platform/crypto.h"
#include "platform/crypto/certificate_access.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

using detail::Fail;
using detail::Pkcs7Ptr;
using Message = Result<VerifiedMessage>;

constexpr int kSignFlags = PKCS7_BINARY | PKCS7_NOATTR;

// The digest an algorithm identifier names: a hash ("1.3.14.3.2.26") or a
// hash with a signature ("1.2.840.113549.1.1.5", sha1RSA, as CryptoAPI
// callers often name it). Null for anything else.
const EVP_MD* DigestNamed(const ASN1_OBJECT* oid) {
  const int nid = OBJ_obj2nid(oid);
  int digest = NID_undef;
  int key = NID_undef;
  if (OBJ_find_sigid_algs(nid, &digest, &key) == 0) digest = nid;
  if (key != NID_undef && key != NID_rsaEncryption) return nullptr;
  switch (digest) {
    case NID_sha1: return EVP_sha1();
    case NID_sha256: return EVP_sha256();
    default: return nullptr;
  }
}

// Writes `oid` without parameters as the digest algorithm of the message and
// of its signer. Without signed attributes the signature does not cover it.
bool NameDigest(PKCS7* p7, PKCS7_SIGNER_INFO* signer_info, const ASN1_OBJECT* oid) {
  const auto set = [oid](X509_ALGOR* alg) {
    ASN1_OBJECT* copy = OBJ_dup(oid);
    if (copy == nullptr) return false;
    if (X509_ALGOR_set0(alg, copy, V_ASN1_UNDEF, nullptr) == 1) return true;
    ASN1_OBJECT_free(copy);
    return false;
  };
  STACK_OF(X509_ALGOR)* md_algs = p7->d.sign->md_algs;
  for (int i = 0; i < sk_X509_ALGOR_num(md_algs); ++i) {
    if (!set(sk_X509_ALGOR_value(md_algs, i))) return false;
  }
  return set(signer_info->digest_alg);
}

// Decodes `message` as DER only: a BER variant, trailing bytes or any other
// second spelling of the same message is refused.
Pkcs7Ptr DecodeStrict(std::span<const std::uint8_t> message) {
  if (message.empty() || !detail::FitsInt(message.size())) return nullptr;
  const unsigned char* cursor = message.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(message.size())));
  if (!p7 || cursor != message.data() + message.size()) return nullptr;
  const std::vector<std::uint8_t> again = detail::EncodeDer(p7.get(), i2d_PKCS7);
  if (!std::equal(again.begin(), again.end(), message.begin(), message.end())) return nullptr;
  return p7;
}

bool IsVersion1(const ASN1_INTEGER* version) { return version != nullptr && ASN1_INTEGER_get(version) == 1; }

// Attached signed data of version 1 around data content.
bool IsAttachedSignedData(PKCS7* p7) {
  if (!PKCS7_type_is_signed(p7) || p7->d.sign == nullptr || !IsVersion1(p7->d.sign->version)) return false;
  const PKCS7* inner = p7->d.sign->contents;
  return inner != nullptr && PKCS7_type_is_data(inner) && inner->d.data != nullptr;
}

// The certificate in the message whose issuer and serial equal the
// signer's exactly; null when there is none.
X509* SignerCertificate(PKCS7* p7, const PKCS7_SIGNER_INFO* signer_info) {
  const PKCS7_ISSUER_AND_SERIAL* id = signer_info->issuer_and_serial;
  const std::vector<std::uint8_t> issuer = detail::EncodeDer(id->issuer, i2d_X509_NAME);
  STACK_OF(X509)* certs = p7->d.sign->cert;
  for (int i = 0; i < sk_X509_num(certs); ++i) {
    X509* cert = sk_X509_value(certs, i);
    if (ASN1_INTEGER_cmp(X509_get0_serialNumber(cert), id->serial) == 0 &&
        detail::EncodeDer(X509_get_issuer_name(cert), i2d_X509_NAME) == issuer) {
      return cert;
    }
  }
  return nullptr;
}

// Parameters of the digest and signature algorithms are NULL or absent for
// every algorithm we take, and are not covered by the signature.
bool HasNoParameters(const X509_ALGOR* alg) {
  int type = V_ASN1_UNDEF;
  X509_ALGOR_get0(nullptr, &type, nullptr, alg);
  return type == V_ASN1_UNDEF || type == V_ASN1_NULL;
}

// The signer's digest algorithm must name a digest we take, listed among
// the message's digest algorithms: nothing but these checks binds it, as
// the signature covers only the digest's value.
bool AlgorithmsFit(const PKCS7* p7, const PKCS7_SIGNER_INFO* signer_info, EVP_PKEY* key) {
  if (!HasNoParameters(signer_info->digest_alg) || !HasNoParameters(signer_info->digest_enc_alg)) return false;
  const EVP_MD* md = DigestNamed(signer_info->digest_alg->algorithm);
  if (md == nullptr) return false;
  bool listed = false;
  for (int i = 0; i < sk_X509_ALGOR_num(p7->d.sign->md_algs); ++i) {
    const X509_ALGOR* alg = sk_X509_ALGOR_value(p7->d.sign->md_algs, i);
    if (!HasNoParameters(alg)) return false;
    listed = listed || OBJ_cmp(alg->algorithm, signer_info->digest_alg->algorithm) == 0;
  }
  // The signature algorithm is a key type, or a key type with this digest.
  const int signature = OBJ_obj2nid(signer_info->digest_enc_alg->algorithm);
  int signature_digest = NID_undef;
  int signature_key = NID_undef;
  if (OBJ_find_sigid_algs(signature, &signature_digest, &signature_key) == 0) signature_key = signature;
  return listed && signature_key == EVP_PKEY_get_base_id(key) &&
         (signature_digest == NID_undef || signature_digest == EVP_MD_get_type(md));
}

// A signed attribute holding a DER structure, decoded; `present` tells
// whether the attribute was there at all.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
Owned<T> SignedAttribute(const PKCS7_SIGNER_INFO* signer_info, int nid, T* (*decode)(T**, const unsigned char**, long),
                         void (*free)(T*), bool& present) {
  const ASN1_TYPE* value = PKCS7_get_signed_attribute(signer_info, nid);
  present = value != nullptr;
  if (value == nullptr || value->type != V_ASN1_SEQUENCE) return Owned<T>(nullptr, free);
  const unsigned char* cursor = value->value.sequence->data;
  const long size = value->value.sequence->length;
  Owned<T> decoded(decode(nullptr, &cursor, size), free);
  if (cursor != value->value.sequence->data + size) decoded.reset();
  return decoded;
}

// Frees a stack of borrowed certificates, not the certificates.
void FreeStackOnly(STACK_OF(X509)* stack) { sk_X509_free(stack); }

// A signing-certificate attribute (v1 or v2), when the signer added one,
// must name `cert`.
bool SigningCertificateFits(const PKCS7_SIGNER_INFO* signer_info, X509* cert) {
  bool has_v1 = false;
  bool has_v2 = false;
  const auto v1 = SignedAttribute<ESS_SIGNING_CERT>(signer_info, NID_id_smime_aa_signingCertificate,
                                                    d2i_ESS_SIGNING_CERT, ESS_SIGNING_CERT_free, has_v1);
  const auto v2 = SignedAttribute<ESS_SIGNING_CERT_V2>(signer_info, NID_id_smime_aa_signingCertificateV2,
                                                       d2i_ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free, has_v2);
  if (!has_v1 && !has_v2) return true;
  if ((has_v1 && !v1) || (has_v2 && !v2)) return false;
  const std::unique_ptr<STACK_OF(X509), detail::Deleter<FreeStackOnly>> chain(sk_X509_new_null());
  return chain && sk_X509_push(chain.get(), cert) > 0 &&
         OSSL_ESS_check_signing_certs(v1.get(), v2.get(), chain.get(), 1) > 0;
}

// Reads the content through the digest BIOs, then checks every signer.
Message CheckSignatures(PKCS7* p7) {
  STACK_OF(PKCS7_SIGNER_INFO)* signer_infos = PKCS7_get_signer_info(p7);
  const int signer_count = sk_PKCS7_SIGNER_INFO_num(signer_infos);
  if (signer_count <= 0) return Message::Error(kCryptENoSigner);

  const detail::BioPtr data(PKCS7_dataInit(p7, nullptr));
  if (!data) return Message::Error(Fail(kNteBadSignature));
  std::vector<std::uint8_t> content(static_cast<std::size_t>(p7->d.sign->contents->d.data->length));
  std::size_t total = 0;
  for (std::size_t read = 0; total < content.size(); total += read) {
    if (BIO_read_ex(data.get(), content.data() + total, content.size() - total, &read) != 1) break;
  }
  if (total != content.size()) return Message::Error(Fail(kNteBadSignature));

  X509* first_signer = nullptr;
  for (int i = 0; i < signer_count; ++i) {
    PKCS7_SIGNER_INFO* signer_info = sk_PKCS7_SIGNER_INFO_value(signer_infos, i);
    if (!IsVersion1(signer_info->version)) return Message::Error(kCryptEUnexpectedMsgType);
    X509* cert = SignerCertificate(p7, signer_info);
    if (cert == nullptr) return Message::Error(kCryptESignerNotFound);
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (key == nullptr || !AlgorithmsFit(p7, signer_info, key) ||
        PKCS7_signatureVerify(data.get(), p7, signer_info, cert) != 1 ||
        !SigningCertificateFits(signer_info, cert)) {
      return Message::Error(Fail(kNteBadSignature));
    }
    if (first_signer == nullptr) first_signer = cert;
  }
  X509_up_ref(first_signer);
  return VerifiedMessage{std::move(content), CertificateAccess::Adopt(detail::X509Ptr(first_signer))};
}

}  // namespace

Result<std::vector<std::uint8_t>> SignMessage(const Certificate& signer, const char* hash_oid,
                                              std::span<const std::uint8_t> content) {
  using R = Result<std::vector<std::uint8_t>>;
  return detail::Guarded([&]() -> R {
    const std::unique_ptr<ASN1_OBJECT, detail::Deleter<ASN1_OBJECT_free>> oid(
        hash_oid != nullptr ? OBJ_txt2obj(hash_oid, 1) : nullptr);
    const EVP_MD* md = oid ? DigestNamed(oid.get()) : nullptr;
    if (md == nullptr) return R::Error(Fail(kNteBadAlgId));
    EVP_PKEY* key = CertificateAccess::Key(signer);
    if (key == nullptr) return R::Error(kCryptENoKeyProperty);
    const detail::BioPtr input = detail::ReadBio(content);
    if (!input) return R::Error(kNteBadLen);
    X509* cert = CertificateAccess::Cert(signer);
    const Pkcs7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, PKCS7_PARTIAL | kSignFlags));
    PKCS7_SIGNER_INFO* signer_info = p7 ? PKCS7_sign_add_signer(p7.get(), cert, key, md, kSignFlags) : nullptr;
    if (signer_info == nullptr || PKCS7_final(p7.get(), input.get(), kSignFlags) != 1 ||
        !NameDigest(p7.get(), signer_info, oid.get())) {
      return R::Error(Fail(kNteFail));
    }
    std::vector<std::uint8_t> message = detail::EncodeDer(p7.get(), i2d_PKCS7);
    if (message.empty()) return R::Error(kNteFail);
    return message;
  });
}

Result<VerifiedMessage> VerifyMessageSignature(std::span<const std::uint8_t> message) {
  return detail::Guarded([&]() -> Message {
    const Pkcs7Ptr p7 = DecodeStrict(message);
    if (!p7) return Message::Error(Fail(kCryptEAsn1BadTag));
    if (!IsAttachedSignedData(p7.get())) return Message::Error(kCryptEUnexpectedMsgType);
    return CheckSignatures(p7.get());
  });
}

}  // namespace torven::platform::crypto
