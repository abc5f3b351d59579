// Owning handles for OpenSSL objects and the small glue every crypto source
// shares: error numbers out of a failed OpenSSL call, guarded entry points,
// and length checks for OpenSSL's int / long parameters. Internal to the
// platform library.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <exception>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/crypto.h"
#include "platform/result.h"

namespace torven::platform::crypto::detail {

inline void OpensslFree(void* block) noexcept { OPENSSL_free(block); }

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* object) const noexcept { Free(object); }
};

using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using EvpMacPtr = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC_free>>;
using EvpMacCtxPtr = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using EvpCipherPtr = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7_free>>;

// The digest behind a hash id; null for anything but SHA-1 / SHA-256.
inline const EVP_MD* DigestOf(AlgId alg) {
  switch (alg) {
    case AlgId::kSha1: return EVP_sha1();
    case AlgId::kSha256: return EVP_sha256();
    default: return nullptr;
  }
}

// Drops what OpenSSL queued about a failure (we report our own number
// instead) and returns `code`.
inline Win32Error Fail(Win32Error code) {
  ERR_clear_error();
  return code;
}

// True when `size` fits OpenSSL's int lengths.
inline bool FitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

// Runs `body`, turning an exception from the standard library (out of
// memory, above all) into an error number, so none leaves the library.
// R is Status or a Result<T>.
template <class Body>
auto Guarded(Body&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  const auto error = [](Win32Error code) {
    if constexpr (std::is_same_v<R, Status>) {
      return Status(code);
    } else {
      return R::Error(code);
    }
  };
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return error(kErrorNotEnoughMemory);
  } catch (const std::exception&) {
    return error(kErrorInternal);
  }
}

// A read-only memory BIO over `bytes` (which must outlive it); null when the
// size does not fit.
inline BioPtr ReadBio(std::span<const std::uint8_t> bytes) {
  if (!FitsInt(bytes.size())) return nullptr;
  static const std::uint8_t kNothing = 0;  // OpenSSL wants a buffer even for no bytes
  return BioPtr(BIO_new_mem_buf(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size())));
}

// DER encoding by an OpenSSL i2d function; empty when encoding fails.
template <class T, class Encode>
std::vector<std::uint8_t> EncodeDer(const T* object, Encode encode) {
  unsigned char* out = nullptr;
  const int size = encode(object, &out);
  if (size <= 0) {
    ERR_clear_error();
    return {};
  }
  std::unique_ptr<unsigned char, Deleter<OpensslFree>> owner(out);
  return std::vector<std::uint8_t>(out, out + size);
}

}  // namespace torven::platform::crypto::detail
