// CAppContext: the application the wrapper's calls act for, with the
// settings key password it reads that application's settings with.
//
// A process holds two (see wrapper_process.h): the administration context,
// whose application is whichever one the last administration call named
// (it keeps it afterwards), and the provider context, which always acts for
// the host program and loads its settings into the caches at start.
//
// An application is named by its host program's base name (8-bit, letter
// case counts); its identity text is the base64 of the SHA-1 of the name's
// bytes, 28 characters and a line feed, and its settings live in the key
// named by those 28 characters (settings_layout.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/settings_cache.h"
#include "common/secure_buffer/secure_buffer.h"
#include "platform/secure_bytes.h"

namespace torven::cryptobridge {

inline constexpr std::size_t kIdentityKeyLength = 28;

// The identity text of `name` with its line feed; nullopt when the digest
// cannot be made.
std::optional<std::string> MakeApplicationId(std::string_view name);

// The host program's base name: its file name without folder and extension.
std::string HostApplicationName();

// Whether `text` is the administrator text: its SHA-1 equals the 20 bytes of
// NvSettingInfo1, compared in constant time. Opens the root key for all
// access (creating it), so a process that may not write the machine's
// settings never passes.
bool CheckAdministratorText(std::string_view text);

class CAppContext {
 public:
  explicit CAppContext(SettingsCache& caches) : caches_(caches) {}
  CAppContext(const CAppContext&) = delete;
  CAppContext& operator=(const CAppContext&) = delete;
  // The identity and password wipe themselves.
  virtual ~CAppContext() = default;

  // Drops the held identity and takes that of `name`; false (and no
  // identity) when it cannot be computed.
  bool SetApplication(std::string_view name);
  // Builds and holds the settings key password; false (and none) when it
  // cannot be built.
  bool BuildSettingsPassword();
  // At start, for the provider context: identity of `host_name`, password,
  // then the application's settings into the caches and its cipher into the
  // record cipher. Whatever cannot be read is left out.
  void LoadSettings(std::string_view host_name);

  // The application's restriction mode (NvSettingInfo6), read through a key
  // opened for reading (and created when missing); -1 when it cannot be read.
  std::int32_t GetRestrictionMode();
  // Creates (or opens) the application's UserInfo subkey and lets every
  // user set its values: the status is written in whatever user's process
  // runs the application.
  bool CreateUserInfoKey();

  bool has_identity() const { return !identity_.empty(); }
  // The 28 characters that name the application key ("" without identity).
  std::string_view identity_key() const;
  std::string ApplicationKeyPath() const;
  bool has_password() const { return !password_.empty(); }
  std::span<const std::uint8_t> password() const { return {password_.data(), password_.size()}; }
  SettingsCache& caches() const { return caches_; }
  // The provider context's cipher of the host's records.
  CCrypt& record_cipher() { return record_cipher_; }
  // Whether a record operation found the application key since the last
  // export other than a decryption (see WrapperProcess::ProvideDecryption).
  bool application_key_confirmed() const { return application_key_confirmed_; }
  void ConfirmApplicationKey() { application_key_confirmed_ = true; }
  void ForgetApplicationKey() { application_key_confirmed_ = false; }

 private:
  SettingsCache& caches_;
  platform::SecureString identity_;
  CSecureBuffer password_;
  CCrypt record_cipher_;
  bool application_key_confirmed_ = false;
};

}  // namespace torven::cryptobridge
