// CBioAPIRegistry: reads and writes one key of the BioAPI component registry
// (HKEY_LOCAL_MACHINE\Software\<base>\<subkey>), for the framework, the
// service provider's own settings and the provider-registration helpers.
//
// Every get, set, enumerate, count and delete opens the key with full
// access first when none is open yet; callers that want read access open it
// explicitly with OpenKey(kKeyRead). Boolean results are true on success.
#pragma once

#include <cstdint>
#include <string>

#include "bioframework/bioapi_registry/reg_key_for_bioapi.h"

namespace torven::bioframework {

// String values are read with at most this many bytes, terminator included;
// a longer value reads as the default.
inline constexpr std::uint32_t kRegistryStringLimit = 260;

class CBioAPIRegistry {
 public:
  CBioAPIRegistry() = default;
  CBioAPIRegistry(const CBioAPIRegistry&) = delete;
  CBioAPIRegistry& operator=(const CBioAPIRegistry&) = delete;
  ~CBioAPIRegistry() = default;

  // Replaces both paths with copies; false when either is null (both paths
  // are then empty).
  bool SetKeyPath(const char* subkey, const char* base);
  void ClearKeyPath();

  // Creates (or opens) Software\<base>\<subkey> with full access, creating
  // every missing key on the way.
  bool CreateKey();
  // Opens Software\<base>\<subkey> with `access`; the subkey must exist, the
  // base is created when missing and the access allows writing.
  bool OpenKey(RegAccess access);

  std::uint32_t GetDWORD(const char* name, std::uint32_t default_value);
  // In, *size is the capacity of `buffer`; out, the bytes read (0 on any
  // failure). False only when `buffer`, `size` or the key is unavailable.
  bool GetBinary(const char* name, void* buffer, std::uint32_t* size);
  // The text (at most kRegistryStringLimit bytes with its terminator), or
  // `default_value` (empty when null) on any failure.
  std::string GetString(const char* name, const char* default_value);

  bool SetDWORD(const char* name, std::uint32_t value);
  bool SetBinary(const char* name, const void* data, std::uint32_t length);
  bool SetString(const char* name, const char* text);

  // True with the name of subkey `index`; true with *size 0 past the end;
  // false on any other failure (a name too long for the buffer included).
  bool EnumSubKey(std::uint32_t index, char* buffer, std::uint32_t* size);
  bool GetSubKeyCount(std::uint32_t* count);
  bool GetMaxValueSize(std::uint32_t* size);
  bool DeleteSubKey(const char* name);

  const CRegKeyForBioAPI& key() const { return key_; }

 private:
  bool EnsureOpen();
  bool OpenPath(RegAccess access, bool create_subkey);

  std::string subkey_;
  std::string base_;
  bool has_paths_ = false;
  CRegKeyForBioAPI key_;
};

}  // namespace torven::bioframework
