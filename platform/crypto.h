// Cryptography for the system, in the shape its code expects from CryptoAPI:
// hashes and HMAC, key derivation from a hash value (as CryptDeriveKey does
// it), 3DES / AES in CBC with PKCS#5 padding, random bytes, X.509
// certificates and PKCS#7 signed messages. OpenSSL libcrypto does the work;
// none of its types appear here.
//
// Errors are values carrying the numbers CryptoAPI reports (listed below),
// because callers hand them on unchanged. Key material, plaintext and hash
// values live in SecureBytes, which wipe themselves when freed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::crypto {

// Error numbers (HRESULTs) reported by this layer.
inline constexpr Win32Error kNteBadKey = 0x80090003;        // key of the wrong size, undecodable or not matching
inline constexpr Win32Error kNteBadLen = 0x80090004;        // a length the algorithm cannot take
inline constexpr Win32Error kNteBadData = 0x80090005;       // ciphertext not whole blocks, or bad padding
inline constexpr Win32Error kNteBadSignature = 0x80090006;  // a signed message does not verify
inline constexpr Win32Error kNteBadAlgId = 0x80090008;      // algorithm not supported for this use
inline constexpr Win32Error kNteBadProvType = 0x80090014;   // a provider type we do not offer
inline constexpr Win32Error kNteBadHashState = 0x8009000B;  // data added to a hash after its value was read
inline constexpr Win32Error kNteFail = 0x80090020;          // the cryptographic library failed
inline constexpr Win32Error kEInvalidArg = 0x80070057;      // an argument out of range (store name, IV size)
inline constexpr Win32Error kCryptENotFound = 0x80092004;   // no such certificate in a store
inline constexpr Win32Error kCryptEUnexpectedMsgType = 0x8009200A;  // not an attached signed message
inline constexpr Win32Error kCryptENoKeyProperty = 0x8009200B;      // signing with a certificate without a private key
inline constexpr Win32Error kCryptENoSigner = 0x8009200E;           // a signed message without a signer
inline constexpr Win32Error kCryptESignerNotFound = 0x8009100E;     // the signer's certificate is not in the message
inline constexpr Win32Error kCryptEAsn1BadTag = 0x8009310B;         // bytes that do not decode

// Algorithm ids; the values are CryptoAPI's CALG_* numbers, which callers
// pass around and store.
enum class AlgId : std::uint32_t {
  k3Des = 0x6603,    // CALG_3DES: three-key triple DES, 24-byte key
  kAes128 = 0x660E,  // CALG_AES_128
  kAes192 = 0x660F,  // CALG_AES_192
  kAes256 = 0x6610,  // CALG_AES_256
  kSha1 = 0x8004,    // CALG_SHA1
  kSha256 = 0x800C,  // CALG_SHA_256
  kHmac = 0x8009,    // CALG_HMAC (keyed hash over kSha1 or kSha256)
};

// ---------------------------------------------------------------------------
// Hashes and HMAC

// An incremental hash (CryptCreateHash / CryptHashData / CryptGetHashParam).
// Once Final() has been called the value is fixed: Final() returns it again,
// and Update() fails with kNteBadHashState. Move-only; not for concurrent use.
class TORVEN_PLATFORM_API Hash {
 public:
  // A plain hash: kSha1 or kSha256 (else kNteBadAlgId).
  static Result<Hash> Create(AlgId alg);
  // HMAC with kSha1 or kSha256 as its hash, keyed with `key` (any length).
  static Result<Hash> CreateHmac(AlgId hash_alg, std::span<const std::uint8_t> key);

  // One-shot forms of the above.
  static Result<SecureBytes> Digest(AlgId alg, std::span<const std::uint8_t> data);
  static Result<SecureBytes> Hmac(AlgId hash_alg, std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> data);

  Hash(Hash&&) noexcept;
  Hash& operator=(Hash&&) noexcept;
  ~Hash();

  Status Update(std::span<const std::uint8_t> data);
  // The hash value; the caller owns the returned copy.
  Result<SecureBytes> Final();
  // Size of the value in bytes (20 for SHA-1, 32 for SHA-256).
  std::size_t Size() const;
  // kSha1 / kSha256, or kHmac for an HMAC.
  AlgId Algorithm() const;

 private:
  struct Impl;
  explicit Hash(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Key derivation (CryptDeriveKey)

// Size in bytes of the key a cipher takes (24 for 3DES, 16/24/32 for AES);
// kNteBadAlgId for anything else.
TORVEN_PLATFORM_API Result<std::size_t> KeySize(AlgId cipher);

// Derives a key for `cipher` from the value of a `hash_alg` hash, as
// CryptDeriveKey does: from a SHA-1 value, 3DES and AES keys are the first n
// bytes of SHA1(0x36 block ^ value) || SHA1(0x5C block ^ value), each block
// 64 bytes with the value XORed into its start; from a SHA-256 value the key
// is its first n bytes. `hash_value` must have the hash's size (kNteBadLen).
TORVEN_PLATFORM_API Result<SecureBytes> DeriveKey(AlgId cipher, AlgId hash_alg,
                                                  std::span<const std::uint8_t> hash_value);

// Hashes `data` (typically a passphrase) with SHA-1, then derives as above.
TORVEN_PLATFORM_API Result<SecureBytes> DeriveKeyFromData(AlgId cipher, std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------
// Symmetric ciphers

// A 3DES or AES key in CBC mode with PKCS#5 padding. The IV is all zeros
// until SetIv() (CryptoAPI's default). Every Encrypt / Decrypt is a whole
// message starting from the IV (CryptEncrypt / CryptDecrypt with Final set).
// Holds its key in wiping storage; const calls may run concurrently.
class TORVEN_PLATFORM_API Cipher {
 public:
  // kNteBadAlgId for a non-cipher id, kNteBadKey when `key` is not
  // KeySize(alg) bytes. The key is copied.
  static Result<Cipher> Create(AlgId alg, std::span<const std::uint8_t> key);

  Cipher(Cipher&&) noexcept;
  Cipher& operator=(Cipher&&) noexcept;
  ~Cipher();

  AlgId Algorithm() const;
  // 8 for 3DES, 16 for AES.
  std::size_t BlockSize() const;
  // Sets the IV (exactly BlockSize() bytes, else kEInvalidArg).
  Status SetIv(std::span<const std::uint8_t> iv);

  // Ciphertext size for `plaintext_size` bytes: rounded up to a whole block,
  // plus a block when already aligned (CryptEncrypt's size query).
  // kNteBadLen past the largest message we take (2 GiB).
  Result<std::size_t> EncryptedSize(std::size_t plaintext_size) const;
  // The caller owns the returned ciphertext.
  Result<std::vector<std::uint8_t>> Encrypt(std::span<const std::uint8_t> plaintext) const;
  // kNteBadData when `ciphertext` is empty, not whole blocks, or its padding
  // is wrong. The caller owns the returned plaintext.
  Result<SecureBytes> Decrypt(std::span<const std::uint8_t> ciphertext) const;

 private:
  struct Impl;
  explicit Cipher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Provider contexts

// CryptoAPI provider types, by their PROV_* numbers.
enum class ProviderType : std::uint32_t {
  kRsaFull = 1,  // PROV_RSA_FULL: 3DES, no AES
  kRsaAes = 24,  // PROV_RSA_AES: 3DES and AES
};

// A verify-only context (CryptAcquireContext with CRYPT_VERIFYCONTEXT and no
// key container) of a provider type's default provider: it keeps nothing in
// any key store. Its type decides which keys can be derived on it, as on
// Windows: PROV_RSA_FULL has no AES, so code that tries AES first and falls
// back lands on 3DES there. The key's KP_BLOCKLEN is Cipher::BlockSize() * 8
// bits and its KP_IV is set by Cipher::SetIv (BlockSize() bytes).
class TORVEN_PLATFORM_API CryptContext {
 public:
  // kNteBadProvType for any type but the two above.
  static Result<CryptContext> AcquireVerifyOnly(ProviderType type);

  ProviderType Type() const { return type_; }

  // CryptDeriveKey of `cipher` over a SHA-1 hash holding `sha1_value`:
  // kNteBadAlgId for an AES key on PROV_RSA_FULL or a non-cipher id.
  Result<Cipher> DeriveKey(AlgId cipher, std::span<const std::uint8_t> sha1_value) const;

 private:
  explicit CryptContext(ProviderType type) : type_(type) {}
  ProviderType type_;
};

// ---------------------------------------------------------------------------
// Random bytes

// Fills `out` from the cryptographically secure generator (CryptGenRandom).
TORVEN_PLATFORM_API Status GenRandom(std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------
// Sealed secrets (AES-256-GCM)

inline constexpr std::size_t kSealKeySize = 32;
inline constexpr std::size_t kSealNonceSize = 12;
inline constexpr std::size_t kSealTagSize = 16;

// Encrypts and authenticates `plaintext` (and, unencrypted, `context`) under
// a 32-byte key with a fresh random nonce: nonce || ciphertext || tag.
// kNteBadKey for a key of another size.
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> Seal(std::span<const std::uint8_t> key,
                                                           std::span<const std::uint8_t> plaintext,
                                                           std::span<const std::uint8_t> context);
// The plaintext of a sealed message; kNteBadData when it is too short, was
// changed, or was sealed under another key or context. The caller owns it.
TORVEN_PLATFORM_API Result<SecureBytes> Unseal(std::span<const std::uint8_t> key,
                                               std::span<const std::uint8_t> sealed,
                                               std::span<const std::uint8_t> context);

// ---------------------------------------------------------------------------
// Base64 (standard alphabet, "=" padding, no line breaks)

TORVEN_PLATFORM_API std::string Base64Encode(std::span<const std::uint8_t> bytes);
// 13 for text that is not whole, padded Base64 of that alphabet.
TORVEN_PLATFORM_API Result<SecureBytes> Base64Decode(std::string_view text);

// ---------------------------------------------------------------------------
// Stored passwords

// The slow salted hash of a password that account stores keep in place of
// the password: PBKDF2-HMAC-SHA256 over `password` with `salt` and
// `iterations` rounds, kPasswordHashSize bytes. 87 for no salt or no rounds.
inline constexpr std::size_t kPasswordHashSize = 32;
inline constexpr std::uint32_t kPasswordHashIterations = 100000;
TORVEN_PLATFORM_API Result<SecureBytes> HashPassword(std::span<const std::uint8_t> password,
                                                     std::span<const std::uint8_t> salt, std::uint32_t iterations);

// Whether two byte strings are equal, taking the same time wherever they
// differ (a guesser learns nothing from how long a comparison took).
TORVEN_PLATFORM_API bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// ---------------------------------------------------------------------------
// Certificates

using Thumbprint = std::array<std::uint8_t, 20>;  // SHA-1 of the DER encoding

// An X.509 certificate, optionally with its private key. A value: copies
// share the immutable certificate and key inside.
class TORVEN_PLATFORM_API Certificate {
 public:
  // Parses one certificate in DER or PEM. kCryptEAsn1BadTag when the bytes
  // are not exactly one certificate.
  static Result<Certificate> Parse(std::span<const std::uint8_t> der_or_pem);

  Certificate(const Certificate&);
  Certificate& operator=(const Certificate&);
  Certificate(Certificate&&) noexcept;
  Certificate& operator=(Certificate&&) noexcept;
  ~Certificate();

  // Encodings; the caller owns the returned bytes.
  std::vector<std::uint8_t> Der() const;
  std::vector<std::uint8_t> SubjectDer() const;
  std::vector<std::uint8_t> IssuerDer() const;
  // Names as UTF-8 text in encoded order, e.g. "C=JP, O=Example, CN=Device".
  std::string SubjectText() const;
  std::string IssuerText() const;
  // The serial number as big-endian two's-complement bytes, shortest form
  // (a leading 0x00 only when the top bit would otherwise be set).
  std::vector<std::uint8_t> SerialNumber() const;
  Thumbprint GetThumbprint() const;

  // Attaches the private key (PKCS#8 or PKCS#1, DER or unencrypted PEM).
  // kNteBadKey when it does not decode or does not belong to this
  // certificate. The bytes are not kept.
  Status AttachPrivateKey(std::span<const std::uint8_t> der_or_pem);
  bool HasPrivateKey() const;

 private:
  struct Impl;
  friend struct CertificateAccess;  // lets our own sources reach the OpenSSL objects
  explicit Certificate(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// PKCS#7 signed messages (attached content)

// Hash algorithm identifiers a message can name (CryptoAPI's szOID_*).
inline constexpr char kOidSha1Rsa[] = "1.2.840.113549.1.1.5";  // szOID_RSA_SHA1RSA
inline constexpr char kOidSha256[] = "2.16.840.1.101.3.4.2.1";  // szOID_NIST_sha256

// Signs `content` with `signer`'s private key (CryptSignMessage, not
// detached): the hash algorithm identifier is `hash_oid` as given, without
// parameters, naming SHA-1 or SHA-256 alone or with RSA (else
// kNteBadAlgId); the signer's certificate is the message's only one; there
// are no authenticated or unauthenticated attributes. kCryptENoKeyProperty
// without a private key. The caller owns the returned message (DER).
TORVEN_PLATFORM_API Result<std::vector<std::uint8_t>> SignMessage(const Certificate& signer, const char* hash_oid,
                                                                  std::span<const std::uint8_t> content);

struct VerifiedMessage {
  std::vector<std::uint8_t> content;
  Certificate signer;  // identify it by IssuerDer() + SerialNumber()
};

// Verifies a signed message against the signer certificate it carries
// (CryptVerifyMessageSignature): it does not judge whether that certificate
// is trusted, and without signed attributes nothing but the signer's issuer
// and serial binds it to the signature; the caller compares it with the
// certificate it trusts, whole. Fails with
// kCryptEAsn1BadTag (not a DER message), kCryptEUnexpectedMsgType (not
// version-1 signed data around data content, or the content left out),
// kCryptENoSigner, kCryptESignerNotFound, or kNteBadSignature (content,
// attributes, algorithms or signer certificate changed).
TORVEN_PLATFORM_API Result<VerifiedMessage> VerifyMessageSignature(std::span<const std::uint8_t> message);

}  // namespace torven::platform::crypto
