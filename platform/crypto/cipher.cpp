// 3DES and AES in CBC mode with PKCS#5 padding over OpenSSL's EVP ciphers.
// Each Encrypt / Decrypt runs a whole message from the IV, so a Cipher
// keeps no message state between calls. The cipher's implementation is
// fetched once, when the Cipher is made, and decryption keeps one context
// keyed once that each message re-arms with the IV: a population of
// templates decrypts thousands of messages in a row, and the fetch, the
// context and the key schedule cost twice the decryption of a template. A
// long message is decrypted in runs on threads, each in a context of its own.
#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/crypto.h"
#include "platform/crypto/openssl_handles.h"

namespace torven::platform::crypto {
namespace {

using detail::Fail;

struct CipherSpec {
  AlgId alg;
  std::size_t key_size;
  std::size_t block_size;
  const EVP_CIPHER* (*evp)();
};

constexpr CipherSpec kCiphers[] = {
    {AlgId::k3Des, 24, 8, EVP_des_ede3_cbc},
    {AlgId::kAes128, 16, 16, EVP_aes_128_cbc},
    {AlgId::kAes192, 24, 16, EVP_aes_192_cbc},
    {AlgId::kAes256, 32, 16, EVP_aes_256_cbc},
};

const CipherSpec* SpecOf(AlgId alg) {
  for (const CipherSpec& spec : kCiphers) {
    if (spec.alg == alg) return &spec;
  }
  return nullptr;
}

// OpenSSL counts in int; a message and its padding must fit.
constexpr std::size_t kMaxMessage = static_cast<std::size_t>(INT_MAX) - 32;

// CBC decryption chains nothing: plain block i is D(C[i]) ^ C[i-1]. A long
// message is cut into runs of whole blocks, each decrypted on a thread of
// its own from the ciphertext block before it; only the last run holds the
// padding. The bytes and the errors are those of one pass.

// A run of 64 KiB is some milliseconds of 3DES; starting a thread costs a
// small fraction of that.
constexpr std::size_t kSmallestRun = 64 * 1024;

struct Run {
  std::size_t offset;
  std::size_t size;
};

struct Outcome {
  Win32Error error = kNteFail;
  std::size_t written = 0;
};

// The cores, asked once: the question reads a file each time.
std::size_t Cores() {
  static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return cores;
}

std::vector<Run> SplitIntoRuns(std::size_t size, std::size_t block) {
  const std::size_t count = size < 2 * kSmallestRun ? 1 : std::min(size / kSmallestRun, Cores());
  const std::size_t blocks = size / block;
  std::vector<Run> runs;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t run_blocks = blocks / count + (i < blocks % count ? 1 : 0);
    runs.push_back({offset, run_blocks * block});
    offset += run_blocks * block;
  }
  return runs;
}

// Decrypts `in` to `out` (which has room for it and a block) in a keyed and
// armed context; the last run strips and checks the padding.
Outcome DecryptRun(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out, bool last) {
  if (EVP_CIPHER_CTX_set_padding(ctx, last ? 1 : 0) != 1) return {Fail(kNteFail), 0};
  int first = 0;
  int final = 0;
  if (EVP_DecryptUpdate(ctx, out, &first, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx, out + first, &final) != 1) {
    return {Fail(kNteBadData), 0};
  }
  return {kSuccess, static_cast<std::size_t>(first + final)};
}

// work(0) .. work(count - 1), all but the first on threads of their own; a
// thread that cannot be started leaves its work to the caller's thread.
template <class Work>
void RunEach(std::size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t index = 1; index < count; ++index) {
    try {
      threads.emplace_back(work, index);
    } catch (const std::exception&) {
      work(index);
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

struct Cipher::Impl {
  const CipherSpec* spec = nullptr;
  detail::EvpCipherPtr evp;
  SecureBytes key;
  SecureBytes iv;
  // The decryption context, keyed on first use and dropped after a failure;
  // the lock keeps concurrent decryptions apart.
  std::mutex decrypt_lock;
  detail::EvpCipherCtxPtr decrypt_context;

  // The keyed decryption context re-armed with the IV; null when OpenSSL
  // fails (the context is then dropped). Needs decrypt_lock.
  EVP_CIPHER_CTX* ArmedDecryption() {
    if (decrypt_context == nullptr) {
      detail::EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
      if (context == nullptr || EVP_DecryptInit_ex(context.get(), evp.get(), nullptr, key.data(), nullptr) != 1) {
        return nullptr;
      }
      decrypt_context = std::move(context);
    }
    if (EVP_DecryptInit_ex(decrypt_context.get(), nullptr, nullptr, nullptr, iv.data()) != 1) {
      decrypt_context.reset();
      return nullptr;
    }
    return decrypt_context.get();
  }

  // A message of one run, in the kept context.
  Outcome DecryptWhole(std::span<const std::uint8_t> in, std::uint8_t* out) {
    const std::lock_guard hold(decrypt_lock);
    EVP_CIPHER_CTX* context = ArmedDecryption();
    if (context == nullptr) return {Fail(kNteFail), 0};
    const Outcome outcome = DecryptRun(context, in, out, true);
    if (outcome.error != kSuccess) decrypt_context.reset();
    return outcome;
  }

  // A long message, its runs side by side; the outcome of the first run
  // that failed, else the last run's.
  Outcome DecryptInRuns(const std::vector<Run>& runs, std::span<const std::uint8_t> in, std::uint8_t* out) const {
    const std::size_t block = spec->block_size;
    std::vector<Outcome> outcomes(runs.size());
    RunEach(runs.size(), [&](std::size_t index) {
      const Run& run = runs[index];
      const std::uint8_t* run_iv = run.offset == 0 ? iv.data() : in.data() + run.offset - block;
      const detail::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
      if (!ctx || EVP_DecryptInit_ex(ctx.get(), evp.get(), nullptr, key.data(), run_iv) != 1) {
        outcomes[index] = {Fail(kNteFail), 0};
        return;
      }
      outcomes[index] = DecryptRun(ctx.get(), in.subspan(run.offset, run.size), out + run.offset,
                                   index + 1 == runs.size());
    });
    for (const Outcome& outcome : outcomes) {
      if (outcome.error != kSuccess) return outcome;
    }
    return outcomes.back();
  }
};

Result<std::size_t> KeySize(AlgId cipher) {
  const CipherSpec* spec = SpecOf(cipher);
  if (spec == nullptr) return Result<std::size_t>::Error(kNteBadAlgId);
  return spec->key_size;
}

Cipher::Cipher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Cipher::Cipher(Cipher&&) noexcept = default;
Cipher& Cipher::operator=(Cipher&&) noexcept = default;
Cipher::~Cipher() = default;

Result<Cipher> Cipher::Create(AlgId alg, std::span<const std::uint8_t> key) {
  return detail::Guarded([&]() -> Result<Cipher> {
    const CipherSpec* spec = SpecOf(alg);
    if (spec == nullptr) return Result<Cipher>::Error(kNteBadAlgId);
    if (key.size() != spec->key_size) return Result<Cipher>::Error(kNteBadKey);
    auto impl = std::make_unique<Impl>();
    impl->spec = spec;
    impl->evp.reset(EVP_CIPHER_fetch(nullptr, EVP_CIPHER_get0_name(spec->evp()), nullptr));
    if (impl->evp == nullptr) return Result<Cipher>::Error(Fail(kNteBadAlgId));
    impl->key.assign(key.begin(), key.end());
    impl->iv.assign(spec->block_size, 0);
    return Cipher(std::move(impl));
  });
}

AlgId Cipher::Algorithm() const { return impl_->spec->alg; }

std::size_t Cipher::BlockSize() const { return impl_->spec->block_size; }

Status Cipher::SetIv(std::span<const std::uint8_t> iv) {
  if (iv.size() != BlockSize()) return kEInvalidArg;
  std::copy(iv.begin(), iv.end(), impl_->iv.begin());
  return {};
}

Result<std::size_t> Cipher::EncryptedSize(std::size_t plaintext_size) const {
  if (plaintext_size > kMaxMessage) return Result<std::size_t>::Error(kNteBadLen);
  const std::size_t block = BlockSize();
  return (plaintext_size / block + 1) * block;
}

Result<std::vector<std::uint8_t>> Cipher::Encrypt(std::span<const std::uint8_t> plaintext) const {
  using R = Result<std::vector<std::uint8_t>>;
  return detail::Guarded([&]() -> R {
    const auto size = EncryptedSize(plaintext.size());
    if (!size) return R::Error(size.error());
    const detail::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    std::vector<std::uint8_t> out(*size);
    int first = 0;
    int last = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), impl_->evp.get(), nullptr, impl_->key.data(), impl_->iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &first, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + first, &last) != 1) {
      return R::Error(Fail(kNteFail));
    }
    out.resize(static_cast<std::size_t>(first + last));
    return out;
  });
}

Result<SecureBytes> Cipher::Decrypt(std::span<const std::uint8_t> ciphertext) const {
  return detail::Guarded([&]() -> Result<SecureBytes> {
    const std::size_t block = BlockSize();
    if (ciphertext.empty() || ciphertext.size() % block != 0 || ciphertext.size() > kMaxMessage) {
      return Result<SecureBytes>::Error(kNteBadData);
    }
    const std::vector<Run> runs = SplitIntoRuns(ciphertext.size(), block);
    SecureBytes out(ciphertext.size() + block);
    const Outcome outcome = runs.size() == 1 ? impl_->DecryptWhole(ciphertext, out.data())
                                             : impl_->DecryptInRuns(runs, ciphertext, out.data());
    if (outcome.error != kSuccess) return Result<SecureBytes>::Error(outcome.error);
    out.resize(runs.back().offset + outcome.written);
    return out;
  });
}

}  // namespace torven::platform::crypto
