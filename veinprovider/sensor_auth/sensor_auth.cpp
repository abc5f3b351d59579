/*
 * Runs the challenge and response exchange with a sensor and puts the resulting session key to
 * use. One routine does the exchange for a given key number; the key search, the single-key call
 * and the host proof all reach it, after the stored table has been unscrambled into a buffer that
 * lives for that call. Success fills the session's challenge, nonce and key and sets its
 * authenticated flag, without which the check value and the frame decryption refuse to run. The
 * AES working state sits in the session too, so calls on one session must not overlap.
 */
#include "veinprovider/sensor_auth/sensor_auth.h"

#include <algorithm>

#include "platform/crypto.h"
#include "sensor/sensor_codec.h"

namespace torven::veinprovider {
namespace {

using Block = std::array<std::uint8_t, SensorSession::kBlock>;

// A block that wipes itself: every temporary of the exchange is one.
struct SecretBlock {
  Block bytes{};
  SecretBlock() = default;
  SecretBlock(const SecretBlock&) = delete;
  SecretBlock& operator=(const SecretBlock&) = delete;
  ~SecretBlock() { platform::SecureWipe(bytes.data(), bytes.size()); }
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
};

// E_key(E_key(a) XOR b) into `out`; false on a cipher error.
bool Chain(SensorAesState& cipher, std::span<const std::uint8_t, 16> key, const std::uint8_t* a,
           const std::uint8_t* b, SecretBlock& out) {
  // Argument order matters: `a` is encrypted first and `b` is XORed in between the two
  // encryptions, so swapping them gives another value.
  return SensorChainEncrypt(&cipher, a, out.data(), key.data(), b) == kAesOk;
}

// An empty result means either that the packet could not be encoded or that the transaction
// failed; callers treat both as a failed request.
std::optional<std::uint8_t> Send(const SensorSendCommand& send, std::uint8_t code,
                                 std::span<const std::uint8_t> payload, platform::SecureBytes& reply) {
  const auto packet = sensor::EncodeSensorPacket(code, payload);
  if (!packet) return std::nullopt;
  return send(packet->Bytes(), reply);
}

}  // namespace

void SensorSession::Clear() {
  platform::SecureWipe(challenge.data(), challenge.size());
  platform::SecureWipe(nonce.data(), nonce.size());
  platform::SecureWipe(session_key.data(), session_key.size());
  platform::SecureWipe(&cipher, sizeof cipher);
  key_number = 0;
  authenticated = false;
}

int SensorAuthenticate(SensorSession& session, const SensorSendCommand& send, int key_number,
                       const UnscrambledKeyTable& keys) {
  // Checked before the table is touched, because `Key` does not check its argument: 16 would start
  // at offset 256, the table's end.
  if (key_number < 0 || key_number >= static_cast<int>(kSensorKeyCount)) return kSensorResultRequestFailed;
  const std::span<const std::uint8_t, 16> key = keys.Key(static_cast<std::size_t>(key_number));

  SecretBlock challenge;
  if (!platform::crypto::GenRandom(challenge.bytes)) return kSensorResultRequestFailed;
  std::array<std::uint8_t, sensor::kAuthChallengePayloadSize> payload{};
  // The number goes out high byte first: key 14 gives 00 0E, then the challenge follows.
  payload[0] = static_cast<std::uint8_t>(key_number >> 8);
  payload[1] = static_cast<std::uint8_t>(key_number & 0xFF);
  std::ranges::copy(challenge.bytes, payload.begin() + 2);

  platform::SecureBytes reply;
  const std::optional<std::uint8_t> status = Send(send, sensor::AUTH_CHALLENGE, payload, reply);
  // The reply's shape is checked before any key is computed from it.
  if (status != sensor::kSensorStatusSuccess || reply.size() != sensor::kAuthChallengeReplySize) {
    return kSensorResultRequestFailed;
  }
  // The nonce is at bytes 2..17 and the proof at 18..33. Both pointers lead into `reply`, which
  // must stay alive and unchanged until the nonce is copied out.
  const std::uint8_t* nonce = reply.data() + 2;
  const std::uint8_t* proof = reply.data() + 2 + SensorSession::kBlock;

  SecretBlock session_key;
  SecretBlock expected_proof;
  // The second step is keyed with the result of the first, so `&&` must keep this order and skip
  // it after a cipher error.
  bool genuine = Chain(session.cipher, key, challenge.data(), nonce, session_key) &&
                 Chain(session.cipher, session_key.bytes, nonce, challenge.data(), expected_proof);
  genuine = genuine && std::equal(expected_proof.bytes.begin(), expected_proof.bytes.end(), proof);
  platform::SecureWipe(&session.cipher, sizeof session.cipher);
  if (!genuine) return kSensorResultRequestFailed;

  // Nothing from here on can fail, so the three values and the flag change together. The key
  // number is left to the key search.
  session.challenge = challenge.bytes;
  std::copy_n(nonce, SensorSession::kBlock, session.nonce.begin());
  session.session_key = session_key.bytes;
  session.authenticated = true;
  return kSensorResultOk;
}

int SensorAuthenticateAnyKey(SensorSession& session, const SensorSendCommand& send) {
  const auto stored = StoredKeyTable();
  if (!stored) return -1;
  UnscrambledKeyTable keys;
  UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>(stored->data(), stored->size()), keys);
  for (int number = 0; number < kSensorKeySearchCount; ++number) {
    // A failed try keeps the values of an earlier success, so a search that finds nothing does not
    // clear `authenticated`.
    if (SensorAuthenticate(session, send, number, keys) == kSensorResultOk) {
      session.key_number = number;
      return 0;
    }
  }
  return -1;
}

int SensorAuthenticateKey(SensorSession& session, const SensorSendCommand& send, int key_number) {
  const auto stored = StoredKeyTable();
  if (!stored) return kSensorResultNotGenuine;
  UnscrambledKeyTable keys;
  UnscrambleKeyTable(std::span<const std::uint8_t, kSensorKeyTableStoredSize>(stored->data(), stored->size()), keys);
  return SensorAuthenticate(session, send, key_number, keys) == kSensorResultOk ? kSensorResultOk
                                                                                 : kSensorResultNotGenuine;
}

int SensorAuthConfirm(SensorSession& session, const SensorSendCommand& send, int key_number) {
  if (const int result = SensorAuthenticateKey(session, send, key_number); result != kSensorResultOk) return result;
  // The session already holds the new challenge, nonce and key here, and a failure below does not
  // take them back.
  SecretBlock host_proof;
  const bool computed = Chain(session.cipher, session.session_key, session.challenge.data(), session.nonce.data(),
                              host_proof);
  platform::SecureWipe(&session.cipher, sizeof session.cipher);
  if (!computed) return kSensorResultRequestFailed;
  platform::SecureBytes reply;
  const std::optional<std::uint8_t> status = Send(send, sensor::AUTH_RESPONSE, host_proof.bytes, reply);
  if (!status) return kSensorResultRequestFailed;
  // Status 2 gives 2 * 65536 + 33 = 131105: the low 16 bits stay 33 and the status sits above
  // them.
  return *status == sensor::kSensorStatusSuccess ? kSensorResultOk : SensorStatusResult(*status);
}

int SensorWriteMemoryCheck(SensorSession& session, std::span<std::uint8_t, 24> packet) {
  if (!session.authenticated) return kAesInvalidParameter;
  SecretBlock sealed;
  const int result =
      SensorAesEncryptBlock(&session.cipher, packet.data(), sealed.data(), session.session_key.data(), 16);
  // Bytes 0..15 must be final by now, since a later change would no longer match the check value.
  // Bytes 16..23 are written only on success.
  if (result == kAesOk) std::copy_n(sealed.bytes.begin() + 8, 8, packet.begin() + 16);
  return result;
}

int SensorDecryptFrames(SensorSession& session, std::span<std::uint8_t> frames) {
  if (!session.authenticated) return kAesInvalidParameter;
  // ECB blocks do not depend on each other, so frames may be decrypted in pieces if each piece
  // starts on a 16-byte boundary of the encrypted data.
  return SensorAesDecryptBlocks(&session.cipher, frames.data(), frames.size(), session.session_key.data(), 16);
}

}  // namespace torven::veinprovider
