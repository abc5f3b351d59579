// Hashes and HMAC over OpenSSL's EVP digests and EVP_MAC. A Hash holds one
// of two contexts: a digest context for a plain hash, a MAC context for an
// HMAC; the value is computed once, at the first Final(), and kept.
#include <openssl/core_names.h>
#include <openssl/params.h>

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

using detail::Fail;

// The one-shot forms: feeds all of `data` to a new hash and reads its value.
Result<SecureBytes> HashAll(Result<Hash> hash, std::span<const std::uint8_t> data) {
  if (!hash) return Result<SecureBytes>::Error(hash.error());
  if (Status updated = hash->Update(data); !updated) return Result<SecureBytes>::Error(updated.error());
  return hash->Final();
}

}  // namespace

struct Hash::Impl {
  AlgId alg = AlgId::kSha1;
  std::size_t size = 0;
  detail::EvpMdCtxPtr digest;  // set for a plain hash
  detail::EvpMacCtxPtr mac;    // set for an HMAC
  SecureBytes value;           // filled by the first Final()
  bool finished = false;
};

Hash::Hash(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Hash::Hash(Hash&&) noexcept = default;
Hash& Hash::operator=(Hash&&) noexcept = default;
Hash::~Hash() = default;

Result<Hash> Hash::Create(AlgId alg) {
  return detail::Guarded([&]() -> Result<Hash> {
    const EVP_MD* md = detail::DigestOf(alg);
    if (md == nullptr) return Result<Hash>::Error(kNteBadAlgId);
    auto impl = std::make_unique<Impl>();
    impl->alg = alg;
    impl->size = static_cast<std::size_t>(EVP_MD_get_size(md));
    impl->digest.reset(EVP_MD_CTX_new());
    if (!impl->digest || EVP_DigestInit_ex(impl->digest.get(), md, nullptr) != 1) {
      return Result<Hash>::Error(Fail(kNteFail));
    }
    return Hash(std::move(impl));
  });
}

Result<Hash> Hash::CreateHmac(AlgId hash_alg, std::span<const std::uint8_t> key) {
  return detail::Guarded([&]() -> Result<Hash> {
    const EVP_MD* md = detail::DigestOf(hash_alg);
    if (md == nullptr) return Result<Hash>::Error(kNteBadAlgId);
    auto impl = std::make_unique<Impl>();
    impl->alg = AlgId::kHmac;
    impl->size = static_cast<std::size_t>(EVP_MD_get_size(md));
    const detail::EvpMacPtr hmac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
    if (hmac) impl->mac.reset(EVP_MAC_CTX_new(hmac.get()));
    if (!impl->mac) return Result<Hash>::Error(Fail(kNteFail));
    char* digest_name = const_cast<char*>(EVP_MD_get0_name(md));
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                                 OSSL_PARAM_construct_end()};
    // OpenSSL refuses a null key pointer even for an empty key.
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* key_bytes = key.empty() ? &kEmpty : key.data();
    if (EVP_MAC_init(impl->mac.get(), key_bytes, key.size(), params) != 1) {
      return Result<Hash>::Error(Fail(kNteFail));
    }
    return Hash(std::move(impl));
  });
}

Status Hash::Update(std::span<const std::uint8_t> data) {
  if (impl_->finished) return kNteBadHashState;
  const int done = impl_->mac ? EVP_MAC_update(impl_->mac.get(), data.data(), data.size())
                              : EVP_DigestUpdate(impl_->digest.get(), data.data(), data.size());
  return done == 1 ? Status() : Status(Fail(kNteFail));
}

Result<SecureBytes> Hash::Final() {
  return detail::Guarded([&]() -> Result<SecureBytes> {
    if (!impl_->finished) {
      SecureBytes value(impl_->size);
      std::size_t written = 0;
      unsigned int digest_written = 0;
      const int done = impl_->mac ? EVP_MAC_final(impl_->mac.get(), value.data(), &written, value.size())
                                  : EVP_DigestFinal_ex(impl_->digest.get(), value.data(), &digest_written);
      if (done != 1) return Result<SecureBytes>::Error(Fail(kNteFail));
      impl_->value = std::move(value);
      impl_->finished = true;
    }
    return impl_->value;
  });
}

std::size_t Hash::Size() const { return impl_->size; }

AlgId Hash::Algorithm() const { return impl_->alg; }

Result<SecureBytes> Hash::Digest(AlgId alg, std::span<const std::uint8_t> data) {
  return HashAll(Create(alg), data);
}

Result<SecureBytes> Hash::Hmac(AlgId hash_alg, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> data) {
  return HashAll(CreateHmac(hash_alg, key), data);
}

}  // namespace torven::platform::crypto
