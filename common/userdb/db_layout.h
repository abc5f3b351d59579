// The user database torvenDB.dat: where it lives, how it is encrypted and
// what its decrypted content holds. Every reader and writer follows this
// byte for byte.
//
// Content: a 14-byte header (UTF-16LE "030000" and a zero character), then
// items, one per enrolled finger, each a 16-bit item length (the bytes that
// follow it) and the record's fields (see TrvDbRecord). Numbers are 16-bit
// little-endian; texts are UTF-16LE counted with their terminator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/result.h"

namespace torven::userdb {

// The IV is SHA-1 of this text (as TrvHash hashes texts), first 8 bytes.
// It is no secret: it only has to be the same in every component.
inline constexpr char16_t kIvText[] = u"TorvenUserDB";
static_assert(sizeof(kIvText) / sizeof(char16_t) == 13, "the IV text has 12 characters");

inline constexpr std::array<std::uint8_t, 14> kHeader = {'0', 0, '3', 0, '0', 0, '0', 0, '0', 0, '0', 0, 0, 0};
inline constexpr std::size_t kHeaderSize = kHeader.size();

// Bytes of an item besides its six variable fields: the item length,
// record number, verification flag, security level, six field lengths,
// authority and finger position.
inline constexpr std::size_t kItemFixedSize = 24;
// Record counts are 16-bit.
inline constexpr std::size_t kMaxItems = 65535;
// No real database comes near this (10,000 fingers with large templates
// stay far below); a larger file is refused before anything is allocated.
inline constexpr std::size_t kMaxFileSize = 64u << 20;

inline constexpr char kDatabaseFile[] = "torvenDB.dat";
inline constexpr char kTempFile[] = "torvenDB.temp";
// Beside each copy of the database: the digests it is checked against
// (db_digest.h).
inline constexpr char kDigestFile[] = "torvenDB.mac";
inline constexpr char kBackupFolder[] = "backup";

// The registry value naming the folder; read from this fixed key only.
inline constexpr char16_t kLocationKey[] = u"SOFTWARE\\NORTAVI SOFT\\TORVEN";
inline constexpr char16_t kLocationValue[] = u"path";
// The value is read into 2048 bytes: 1023 characters and the terminator.
inline constexpr std::size_t kMaxLocationChars = 1023;

// Win32 numbers the store gives besides the platform's.
inline constexpr platform::Win32Error kErrorBadLength = 24;    // no database, or a short read
inline constexpr platform::Win32Error kErrorNoSuchUser = 1317;  // no record of the account

}  // namespace torven::userdb
