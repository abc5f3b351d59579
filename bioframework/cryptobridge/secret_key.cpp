/*
 * Builds an application's secret key value from an administrator's key text and stores it with its
 * cipher and a flag that says a key is set. InitSecretKey checks the arguments and the
 * administration step first, then has BuildSecretKeyValue make the value, so a rejected argument
 * leaves these three settings untouched. Each of the three writes is followed at once by its own
 * cache change, which keeps the process-wide cache in step with the registry even when a later
 * write fails.
 */
#include "bioframework/cryptobridge/secret_key.h"

#include <cassert>

#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/library_constants.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/text_arguments.h"

namespace torven::cryptobridge {
namespace {

constexpr std::size_t kPaddedKeyText = 31;

bool IsRecordCipher(std::uint32_t cipher) { return cipher == kCipher3Des || cipher == kCipherAes256; }

}  // namespace

CSecureBuffer BuildSecretKeyValue(std::string_view key_text, const CSecureBuffer& suffix) {
  assert(key_text.size() <= kMaxSecretKeyText && suffix.size() == kSecretKeySuffixSize);
  CSecureBuffer text(key_text.data(), key_text.size());
  while (text.size() < kPaddedKeyText) text.Append("0", 1);
  text.Append(suffix.data(), suffix.size());
  text.Append("", 1);
  // Text "abc" gives 31 + 32 + 1 = 64 bytes, terminator included; a text of 32 characters gives
  // 65, so the cut drops the terminator.
  return CSecureBuffer(text.data(), kSecretKeyValueSize);
}

BioAPI_RETURN InitSecretKey(CAppContext& context, const char* name, std::uint32_t cipher, const char* key_text,
                            const char* administrator_text) {
  if (BioAPI_RETURN code = CheckTextArguments({{name, NVCB_BAD_APPLICATION_NAME},
                                               {key_text, NVCB_BAD_SECRET_KEY_TEXT},
                                               {administrator_text, NVCB_BAD_ADMINISTRATOR_TEXT}})) {
    return code;
  }
  if (BioAPI_RETURN code = BeginSettingsChange(context, name, administrator_text)) return code;
  if (!IsRecordCipher(cipher)) return NVCB_BAD_CIPHER;
  const std::string_view text(key_text);
  if (text.size() > kMaxSecretKeyText || !CheckKeyTextRules(text)) return NVCB_BAD_SECRET_KEY_TEXT;
  auto suffix = ReadSecretKeySuffix();
  if (!suffix) return NVCB_CANNOT_DO;
  const CSecureBuffer value = BuildSecretKeyValue(text, *suffix);

  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), true, platform::registry::Access::kAll)) return NVCB_CANNOT_DO;
  const std::string_view id = context.identity_key();
  SettingsCache& caches = context.caches();
  if (!key.SetEncryptedBinary(kSecretKeyValue, {value.data(), value.size()}, context.password())) {
    return NVCB_CANNOT_DO;
  }
  caches.RemoveSecretKey(id);
  if (!key.SetEncryptedInt(kCipherValue, static_cast<std::int32_t>(cipher), context.password())) {
    return NVCB_CANNOT_DO;
  }
  caches.Remove(id, CachedInt::kCipher);
  // The flag goes last, so on a first setup it is not set until both the key and its cipher are
  // stored.
  if (!key.SetEncryptedInt(kSecretKeySetValue, 1, context.password())) return NVCB_CANNOT_DO;
  caches.Put(id, CachedInt::kSecretKeySet, 1);
  return BioAPI_OK;
}

}  // namespace torven::cryptobridge
