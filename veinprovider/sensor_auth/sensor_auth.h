// Sensor authentication: a sensor proves that it holds a key of the key table
// and both sides derive the session key that decrypts its image frames and
// authenticates WRITE_MEMORY; on request the host proves itself back.
//
// With key k (key number j), host challenge C (16 random bytes from the
// CSPRNG), sensor nonce N and sensor proof P from the AUTH_CHALLENGE reply:
//   Ks = E_k(E_k(C) XOR N)                session key
//   genuine when E_Ks(E_Ks(N) XOR C) = P  sensor proof
//   V  = E_Ks(E_Ks(C) XOR N)              host proof (AUTH_RESPONSE)
// Everything is computed in wiping temporaries and reaches the session only
// once the proof has verified, so a failed authentication leaves a working
// session as it was.
//
// Both sensor libraries use this code; each gives it its own way of running
// a command transaction (SensorSendCommand).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/secure_bytes.h"
#include "veinprovider/sensor_auth/sensor_aes.h"
#include "veinprovider/sensor_auth/sensor_key_table.h"

namespace torven::veinprovider {

// Result codes of the sensor libraries used here.
inline constexpr int kSensorResultOk = 1;
inline constexpr int kSensorResultNotGenuine = 30;
inline constexpr int kSensorResultRequestFailed = 33;
// A sensor's non-zero status byte s as a library result.
constexpr int SensorStatusResult(std::uint8_t status) { return status * 65536 + kSensorResultRequestFailed; }

// Key numbers the key search tries (15 never is).
inline constexpr int kSensorKeySearchCount = 15;

// The authentication part of a sensor record. Wiped when cleared or freed.
struct SensorSession {
  static constexpr std::size_t kBlock = 16;

  std::array<std::uint8_t, kBlock> challenge{};    // C
  std::array<std::uint8_t, kBlock> nonce{};        // N
  std::array<std::uint8_t, kBlock> session_key{};  // Ks
  int key_number = 0;                              // the number that authenticated at open (0 when none did)
  bool authenticated = false;
  SensorAesState cipher{};

  SensorSession() = default;
  ~SensorSession() { Clear(); }
  SensorSession(const SensorSession&) = default;
  SensorSession& operator=(const SensorSession&) = default;

  // Forgets everything (a record closes).
  void Clear();
};

// Runs one command transaction: sends `packet` and, when the transaction
// completes, returns the reply's status byte with its data in `reply_data`;
// nothing when the transaction failed.
using SensorSendCommand =
    std::function<std::optional<std::uint8_t>(std::span<const std::uint8_t> packet, platform::SecureBytes& reply_data)>;

// Challenges the sensor for key `key_number` of `keys`. 1 when the sensor is
// genuine (C, N and Ks stored in `session`); otherwise 33 and `session`
// untouched: a failed transaction, a status other than 0, a reply other than
// 34 bytes (refused before any key is computed), a wrong proof, or a key
// number outside 0..15.
int SensorAuthenticate(SensorSession& session, const SensorSendCommand& send, int key_number,
                       const UnscrambledKeyTable& keys);

// The key search at open: tries key numbers 0 to 14 of the stored table and
// keeps the first that succeeds as the session's key number: 0; -1 when none
// does (or there is no stored table).
int SensorAuthenticateAnyKey(SensorSession& session, const SensorSendCommand& send);

// Authenticates with one key number (control request 3): 1 or 30. The
// session's key number stays as it was.
int SensorAuthenticateKey(SensorSession& session, const SensorSendCommand& send, int key_number);

// Host proof (control request 11): authenticates with `key_number`, then
// sends AUTH_RESPONSE with V. 1; 30 when the authentication fails; 33 for a
// failed transaction; s * 65536 + 33 for a status s.
int SensorAuthConfirm(SensorSession& session, const SensorSendCommand& send, int key_number);

// Fills the check value of a WRITE_MEMORY packet (24 bytes: 08 16, 2 zero
// bytes, address, 8 data bytes, check value): bytes 8..15 of E_Ks(the first
// 16 bytes). 87 when the session is not authenticated, else 0.
int SensorWriteMemoryCheck(SensorSession& session, std::span<std::uint8_t, 24> packet);

// Decrypts frames in place under the session key (AES-128 ECB).
// SensorAesDecryptBlocks's results; 87 when the session is not authenticated.
int SensorDecryptFrames(SensorSession& session, std::span<std::uint8_t> frames);

}  // namespace torven::veinprovider
