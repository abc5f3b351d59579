/*
 * Answers an application's challenge about its last recorded match. Both entry points check the
 * challenge text, the record pointer and the application key, find the recorded result in the
 * context's caches, and join its numbers with the challenge. One shared responder then reads the
 * challenge type from the application's encrypted settings and produces the keyed hash or the
 * signed message. The record's other fields are filled only after the responder has written into a
 * caller's buffer, and dropping the cached result is the last step.
 */
#include "bioframework/cryptobridge/match_challenges.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "bioframework/cryptobridge/base64.h"
#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/match_parameters.h"
#include "bioframework/cryptobridge/record_signing.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/text_arguments.h"
#include "common/secure_buffer/secure_buffer.h"
#include "platform/crypto.h"

namespace torven::cryptobridge {
namespace {

namespace crypto = platform::crypto;

constexpr std::size_t kHmacSize = 20;
constexpr std::int32_t kMaxKeyText = 255;

std::span<const std::uint8_t> BytesOf(const CSecureBuffer& buffer) { return {buffer.data(), buffer.size()}; }

void AppendText(CSecureBuffer& text, std::string_view part) { text.Append(part.data(), part.size()); }
void AppendNumber(CSecureBuffer& text, long long number) { AppendText(text, std::to_string(number)); }

// Whether the application of the context has a settings key to answer from.
bool HasApplicationKey(const CAppContext& context) {
  // The key is opened only to see whether it can be. A failure here becomes 0x813, whereas a
  // failure to open it later in Respond becomes 0x812. The identity is tested first, before a key
  // path is asked for.
  CRegCtrl key;
  return context.has_identity() &&
         key.Open(context.ApplicationKeyPath(), false, platform::registry::Access::kRead);
}

bool IsUsableChallenge(const char* challenge) {
  if (challenge == nullptr) return false;
  const std::string_view text(challenge);
  return !text.empty() && text.size() <= kMaxChallengeText && CheckKeyTextRules(text);
}

// The response over `text` for the application's challenge of `kind`,
// into (response, capacity) or, without a buffer, only its length. 0 or 0x812.
BioAPI_RETURN Respond(CAppContext& context, const MatchKind& kind, const CSecureBuffer& text, std::uint8_t* response,
                      std::uint32_t& length) {
  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), false, platform::registry::Access::kRead)) return NVCB_NO_RESPONSE;
  const auto type = key.GetEncryptedInt(kind.challenge_type, context.password());
  if (!type) return NVCB_NO_RESPONSE;
  platform::SecureBytes answer;
  if (*type == static_cast<std::int32_t>(NVCB_CHALLENGE_KEYED_HASH)) {
    const auto key_length = key.GetEncryptedInt(kind.challenge_key_length, context.password());
    // The stored length sizes the read below, so it must be 1 to 255 before the cast: a negative
    // number would turn into a huge size_t.
    if (!key_length || *key_length <= 0 || *key_length > kMaxKeyText) return NVCB_NO_RESPONSE;
    auto key_text = key.GetEncryptedBinary(kind.challenge_key, static_cast<std::size_t>(*key_length),
                                           context.password());
    if (!key_text || key_text->empty()) return NVCB_NO_RESPONSE;
    auto hmac = CCrypt().HmacSha1(BytesOf(text), BytesOf(*key_text));
    if (!hmac || hmac->size() != kHmacSize) return NVCB_NO_RESPONSE;
    answer = std::move(*hmac);
  } else if (*type == static_cast<std::int32_t>(NVCB_CHALLENGE_SIGNED)) {
    auto end_user = ReadStoredCertificate(context, CertificateRole::kEndUser);
    if (!end_user) return NVCB_NO_RESPONSE;
    CERT_ISSUER_SERIAL_NUMBER name = end_user->view();
    auto message = CCrypt().SignMessage(&name, BytesOf(text));
    if (!message) return NVCB_NO_RESPONSE;
    answer.assign(message->begin(), message->end());
  } else {
    return NVCB_NO_RESPONSE;
  }
  // The answer is made in full even for a length query, because its size is taken from the
  // finished bytes. A buffer that is too small fails before anything is written: a 20-byte hash
  // with capacity 16 returns 0x812 and leaves length at 16.
  if (response != nullptr) {
    if (answer.size() > length) return NVCB_NO_RESPONSE;
    std::memcpy(response, answer.data(), answer.size());
  }
  length = static_cast<std::uint32_t>(answer.size());
  return BioAPI_OK;
}

void CopyIntoField(char (&field)[BioAPI_STRING_SIZE], std::string_view text) {
  // Clearing the whole field first and copying at most its size minus one keeps the text
  // terminated and leaves no old bytes behind it.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

}  // namespace

BioAPI_RETURN VerifyChallenge(CAppContext& context, const char* challenge, NvBioSPI_VERIFY_CHALLENGE_RESULT* record) {
  if (!IsUsableChallenge(challenge) || record == nullptr) return NVCB_BAD_CHALLENGE;
  if (!HasApplicationKey(context)) return NVCB_NOTHING_TO_ANSWER;
  const std::string_view id = context.identity_key();
  const LastVerifyResult* last = context.caches().FindLastVerify(id);
  // A recorded verification without a reference digest cannot be answered, since the digest is
  // part of the joined text.
  if (last == nullptr || !last->reference_digest) return NVCB_NOTHING_TO_ANSWER;
  const std::string digest_text = Base64Encode(*last->reference_digest);

  CSecureBuffer text;
  // The order is fixed, because whoever checks the response must rebuild the same bytes. Result 1,
  // quality 80 and achieved rate 21474 start the text as "18021474"; the digest text, with its
  // closing line feed, and the challenge follow.
  AppendNumber(text, last->result);
  AppendNumber(text, last->quality);
  AppendNumber(text, last->achieved);
  AppendText(text, digest_text);
  AppendText(text, challenge);
  if (BioAPI_RETURN code = Respond(context, kVerifyKind, text, record->Response, record->ResponseLength)) return code;
  if (record->Response == nullptr) return BioAPI_OK;

  record->Result = last->result;
  record->FMRAchieved = last->achieved;
  record->Quality = last->quality;
  CopyIntoField(record->ReferenceDigest, digest_text);
  CopyIntoField(record->Challenge, challenge);
  // Removal must stay after the last use of `last`, which refers to the cached entry.
  context.caches().RemoveLastVerify(id);
  return BioAPI_OK;
}

BioAPI_RETURN IdentifyChallenge(CAppContext& context, const char* challenge,
                                NvBioSPI_IDENTIFY_CHALLENGE_RESULT* record) {
  if (!IsUsableChallenge(challenge) || record == nullptr) return NVCB_BAD_CHALLENGE;
  if (!HasApplicationKey(context)) return NVCB_NOTHING_TO_ANSWER;
  const std::string_view id = context.identity_key();
  const LastIdentifyResult* last = context.caches().FindLastIdentify(id);
  if (last == nullptr) return NVCB_NOTHING_TO_ANSWER;

  CSecureBuffer text;
  AppendNumber(text, last->count);
  AppendNumber(text, last->quality);
  // Each candidate adds its value and then its achieved rate, in recorded order. Count 2 and
  // quality 0 with candidates (5, 100) and (7, 200) give "2051007200" before the challenge.
  for (const RecordedCandidate& candidate : last->candidates) {
    AppendNumber(text, candidate.value);
    AppendNumber(text, candidate.achieved);
  }
  AppendText(text, challenge);
  if (BioAPI_RETURN code = Respond(context, kIdentifyKind, text, record->Response, record->ResponseLength)) {
    return code;
  }
  if (record->Response == nullptr) return BioAPI_OK;

  record->NumberOfCandidates = static_cast<std::uint8_t>(last->count);
  record->Candidates = last->count == 0 ? nullptr : last->reference;
  record->Quality = last->quality;
  CopyIntoField(record->Challenge, challenge);
  context.caches().RemoveLastIdentify(id);
  return BioAPI_OK;
}

}  // namespace torven::cryptobridge
