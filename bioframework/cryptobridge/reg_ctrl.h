// CRegCtrl: one key of the local machine's registry held open, with the
// value encodings of the wrapper's settings (see settings_codec.h): plain
// DWORD, plain binary, and encrypted integer, 64-bit integer and binary.
//
// Every call answers 0 or the Win32 / CryptoAPI number of the step that
// failed (87 for a missing name, password or buffer; 6 without an open key).
// The encrypted calls take the settings key password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secure_buffer/secure_buffer.h"
#include "platform/registry.h"
#include "platform/result.h"

namespace torven::cryptobridge {

class CRegCtrl {
 public:
  CRegCtrl() = default;
  CRegCtrl(const CRegCtrl&) = delete;
  CRegCtrl& operator=(const CRegCtrl&) = delete;
  // Closes the held key.
  virtual ~CRegCtrl() = default;

  // Closes any held key and opens `subkey` (below HKEY_LOCAL_MACHINE) with
  // `access`; when that fails and `create` is set, creates it. True when a
  // key is held.
  bool Open(std::string_view subkey, bool create, platform::registry::Access access);
  // Creates or opens `subkey` with all access.
  bool Create(std::string_view subkey);
  // Deletes the key at `path` below HKEY_LOCAL_MACHINE (not below the held
  // key); 5 while it has subkeys, 2 when missing.
  platform::Status DeleteKey(std::string_view path);

  platform::Status SetDWord(std::string_view name, std::uint32_t value);
  platform::Result<std::uint32_t> GetDWord(std::string_view name) const;

  // Refuses 0 bytes.
  platform::Status SetBinary(std::string_view name, std::span<const std::uint8_t> bytes);
  // Reads at most out.size() bytes of the value, whatever its type (234 when
  // longer); the count read.
  platform::Result<std::size_t> GetBinary(std::string_view name, std::span<std::uint8_t> out) const;

  // An 8-bit string value (REG_SZ or REG_EXPAND_SZ) of at most 255 bytes
  // (234 when longer).
  platform::Result<std::string> GetString(std::string_view name) const;

  platform::Status SetEncryptedInt(std::string_view name, std::int32_t value, std::span<const std::uint8_t> password);
  platform::Result<std::int32_t> GetEncryptedInt(std::string_view name, std::span<const std::uint8_t> password) const;
  platform::Status SetEncryptedInt64(std::string_view name, std::int64_t value,
                                     std::span<const std::uint8_t> password);
  platform::Result<std::int64_t> GetEncryptedInt64(std::string_view name,
                                                   std::span<const std::uint8_t> password) const;
  platform::Status SetEncryptedBinary(std::string_view name, std::span<const std::uint8_t> bytes,
                                      std::span<const std::uint8_t> password);
  // The plaintext of at most `expected` bytes. The stored value is read into
  // room for `expected` bytes plus one cipher block, so every value written
  // with at most `expected` bytes reads back.
  platform::Result<CSecureBuffer> GetEncryptedBinary(std::string_view name, std::size_t expected,
                                                     std::span<const std::uint8_t> password) const;

  bool is_open() const { return key_.has_value(); }
  platform::registry::Key* key() { return key_ ? &*key_ : nullptr; }

 private:
  // The stored bytes of a REG_BINARY value of at most `capacity` bytes.
  platform::Result<std::vector<std::uint8_t>> ReadStored(std::string_view name, std::size_t capacity) const;

  std::optional<platform::registry::Key> key_;
};

}  // namespace torven::cryptobridge
