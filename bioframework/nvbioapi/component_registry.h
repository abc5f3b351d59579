// The BioAPI component registry: one key per registered service provider
// (BSP) or function provider (BFP) under HKEY_LOCAL_MACHINE
// Software\NORTAVI\BioAPI\BSP and \BFP, named by the component's UUID text,
// holding the values of its schema. Installers and the setup helpers write
// the same layout, so names and types are fixed.
//
// Every read or write of one kind's keys holds that kind's named mutex
// ("BioAPI_BSP_MUTEX", "BioAPI_BFP_MUTEX"), shared by all processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bioapi/bioapi_types.h"
#include "platform/mutex.h"

namespace torven::bioframework {

inline constexpr const char* kBioApiBaseKey = "NORTAVI\\BioAPI";
inline constexpr const char* kBspKey = "BSP";
inline constexpr const char* kBfpKey = "BFP";
inline constexpr const char* kBspMutexName = "BioAPI_BSP_MUTEX";
inline constexpr const char* kBfpMutexName = "BioAPI_BFP_MUTEX";

// Supported-format lists longer than this are refused, read or written: the
// count comes from outside and sizes the lists.
inline constexpr std::uint32_t kMaxSupportedFormats = 64;

// One hold of a registry mutex: created (or opened) and waited for by
// Take, released and closed when the hold ends.
class RegistryMutexHold {
 public:
  RegistryMutexHold() = default;
  RegistryMutexHold(const RegistryMutexHold&) = delete;
  RegistryMutexHold& operator=(const RegistryMutexHold&) = delete;
  ~RegistryMutexHold();

  // 0, or 0x101 when the mutex cannot be made or waited for.
  [[nodiscard]] BioAPI_RETURN Take(const char* name);

 private:
  std::unique_ptr<platform::Mutex> mutex_;
  bool owned_ = false;
};

// "BSP\{uuid}" and the like.
std::string ComponentKeyPath(const char* kind_key, const BioAPI_UUID& uuid);

// The registered Path of a BSP (empty when the value is missing or longer
// than 259 characters). 0x101 when the provider's key cannot be read.
BioAPI_RETURN ReadBspPath(const BioAPI_UUID& uuid, std::string& path);

// Every registered component as an array of schemas in framework memory,
// with the number actually read. On failure nothing is handed out: *array
// is null and *count 0. The caller frees each schema's blocks, then the
// array, with BioAPI_Free. (EnumerateBfps is also the BFP enumeration
// handler given to providers.)
BioAPI_RETURN EnumerateBsps(BioAPI_BSP_SCHEMA** array, std::uint32_t* count);
BioAPI_RETURN EnumerateBfps(BioAPI_BFP_SCHEMA** array, std::uint32_t* count);

}  // namespace torven::bioframework
