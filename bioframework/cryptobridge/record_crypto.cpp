#include "bioframework/cryptobridge/record_crypto.h"

#include <cstring>

#include "bioframework/cryptobridge/bir_ctrl.h"
#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "platform/pointer_probe.h"

namespace torven::cryptobridge {
namespace {

// The host's secret key value, from the cache or the registry; on a miss
// the value read is cached. The cipher goes to the record cipher. The
// application key must exist (it goes with NvBioSPI_DeleteParameter); once
// a run of decryptions has found it, the rest of the run uses the cache.
// The secret stays in the cache (the wrapper's lock is held meanwhile):
// no copy of it is made for each record of a population.
struct RecordKey {
  BioAPI_RETURN code = BioAPI_OK;
  const CSecureBuffer* secret = nullptr;
};

RecordKey LoadRecordKey(CAppContext& host) {
  if (!host.has_identity()) return {NVCB_CANNOT_DO, {}};
  const std::string_view id = host.identity_key();
  SettingsCache& caches = host.caches();
  if (!caches.Find(id, CachedInt::kSecretKeySet)) return {NVCB_NO_SECRET_KEY, {}};
  const std::optional<std::int32_t> cached_cipher = caches.Find(id, CachedInt::kCipher);
  const CSecureBuffer* cached_secret = caches.FindSecretKey(id);
  if (host.application_key_confirmed() && cached_cipher && cached_secret != nullptr) {
    (void)host.record_cipher().SetAlgorithm(static_cast<std::uint32_t>(*cached_cipher));
    return {BioAPI_OK, cached_secret};
  }
  CRegCtrl key;
  if (!key.Open(host.ApplicationKeyPath(), false, platform::registry::Access::kRead)) return {NVCB_CANNOT_DO, {}};

  std::optional<std::int32_t> cipher = cached_cipher;
  if (!cipher) {
    auto read = key.GetEncryptedInt(kCipherValue, host.password());
    if (!read) return {NVCB_NO_SECRET_KEY, {}};
    caches.Put(id, CachedInt::kCipher, *read);
    cipher = *read;
  }
  (void)host.record_cipher().SetAlgorithm(static_cast<std::uint32_t>(*cipher));

  if (cached_secret == nullptr) {
    auto read = key.GetEncryptedBinary(kSecretKeyValue, kSecretKeyValueSize, host.password());
    if (!read || read->size() != kSecretKeyValueSize) return {NVCB_NO_SECRET_KEY, {}};
    caches.PutSecretKey(id, *read);
    cached_secret = caches.FindSecretKey(id);
  }
  host.ConfirmApplicationKey();
  return {BioAPI_OK, cached_secret};
}

}  // namespace

BioAPI_RETURN EncryptBir(CAppContext& host, const BioAPI_BIR* input, BioAPI_BIR* output) {
  if (input == nullptr || output == nullptr) return NVCB_CANNOT_DO;
  RecordKey key = LoadRecordKey(host);
  if (key.code != BioAPI_OK) return key.code;
  const std::span<const std::uint8_t> secret{key.secret->data(), key.secret->size()};
  CCrypt& cipher = host.record_cipher();

  auto size = cipher.EncryptedSize(input->BiometricData.Length, secret, IvText());
  if (!size) return NVCB_ENCRYPTION_FAILED;
  if (output->BiometricData.Data == nullptr) {
    output->BiometricData.Length = static_cast<std::uint32_t>(*size);
    return BioAPI_OK;
  }
  if (output->BiometricData.Length < *size) return NVCB_ENCRYPTION_FAILED;
  if (!platform::IsReadablePointer(input->BiometricData.Data, input->BiometricData.Length)) return NVCB_CANNOT_DO;
  // The plaintext is taken first: input and output may share buffers.
  const CSecureBuffer plain(input->BiometricData.Data, input->BiometricData.Length);
  if (!CBIRCtrl::CopyHeaderAndSecurityBlock(output, input)) return NVCB_CANNOT_DO;
  auto written = cipher.Encrypt({plain.data(), plain.size()},
                                {static_cast<std::uint8_t*>(output->BiometricData.Data), *size}, secret, IvText());
  if (!written) return NVCB_ENCRYPTION_FAILED;
  output->BiometricData.Length = static_cast<std::uint32_t>(*written);
  CBIRCtrl::SetEncrypted(*output);
  return BioAPI_OK;
}

BioAPI_RETURN DecryptBir(CAppContext& host, const BioAPI_BIR* input, BioAPI_BIR* output) {
  if (input == nullptr || output == nullptr) return NVCB_CANNOT_DO;
  RecordKey key = LoadRecordKey(host);
  if (key.code != BioAPI_OK) return key.code;

  const bool signature_copied =
      CBIRCtrl::CopyHeaderAndSecurityBlock(output, input) && CBIRCtrl::HasSecurityBlock(*input);
  // Never leave a signature flag or block behind that does not belong to this record.
  if (!signature_copied) CBIRCtrl::ClearSigned(*output);

  if (!platform::IsReadablePointer(input->BiometricData.Data, input->BiometricData.Length)) {
    return NVCB_DECRYPTION_FAILED;
  }
  CSecureBuffer work(input->BiometricData.Data, input->BiometricData.Length);
  auto plain_length = host.record_cipher().Decrypt({work.data(), work.size()},
                                                   {key.secret->data(), key.secret->size()}, IvText());
  if (!plain_length) return NVCB_DECRYPTION_FAILED;
  if (output->BiometricData.Data == nullptr || output->BiometricData.Length < *plain_length) {
    return NVCB_DECRYPTION_FAILED;
  }
  std::memmove(output->BiometricData.Data, work.data(), *plain_length);
  output->BiometricData.Length = static_cast<std::uint32_t>(*plain_length);
  CBIRCtrl::ClearEncrypted(*output);
  return BioAPI_OK;
}

}  // namespace torven::cryptobridge
