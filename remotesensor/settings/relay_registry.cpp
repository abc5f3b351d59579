/*
 * Reads the relay's settings from the local-machine hive, opening keys for reading only. Callers
 * open a key first and pass it to the readers: a missing time-out falls back to a default, while a
 * bad provider path is an error.
 */
#include "remotesensor/settings/relay_registry.h"

#include <array>

#include "bioapi/uuid_text.h"

namespace torven::remotesensor {

namespace registry = platform::registry;
using platform::Result;

Result<registry::Key> OpenRBSPRootKey() {
  return registry::Key::Open(registry::Hive::kLocalMachine, kRBSPRootKeyPath, registry::Access::kRead);
}

Result<registry::Key> OpenRBSPProviderKey(const BioAPI_UUID& bsp_uuid) {
  const std::string path = std::string(kRBSPRootKeyPath) + "\\" + bioapi::UuidToText(bsp_uuid);
  return registry::Key::Open(registry::Hive::kLocalMachine, path, registry::Access::kRead);
}

Result<std::u16string> QueryRBSPProviderPath(const registry::Key& provider_key) {
  std::array<std::uint8_t, kProviderPathBytes> data{};
  registry::ValueType type = registry::kRegNone;
  std::uint32_t size = data.size();
  const platform::Status read = provider_key.QueryValue(u"Path", &type, data.data(), &size);
  if (!read) return Result<std::u16string>::Error(read.error());
  if (type != registry::kRegSz && type != registry::kRegExpandSz) {
    return Result<std::u16string>::Error(platform::kErrorInvalidData);
  }
  // A value with no bytes counts as an empty path, not an error; returning here also keeps the
  // index `size - 1` below from wrapping.
  if (size == 0) return std::u16string();
  // The data must be whole UTF-16 units ending in a zero unit. A size of 1 fails the first test,
  // so `data[size - 2]` is not reached with it.
  if (size % 2 != 0 || data[size - 1] != 0 || data[size - 2] != 0) {
    return Result<std::u16string>::Error(platform::kErrorInvalidData);
  }
  std::u16string path = registry::FromStringData(std::span(data).first(size - 2));
  // Cuts at an inner zero: "ab", zero, "cd", zero is 12 bytes, of which 10 are converted and "ab"
  // is returned.
  if (const std::size_t end = path.find(u'\0'); end != std::u16string::npos) path.resize(end);
  return path;
}

namespace {

// A stored 0 is returned as it is; the fallback serves only when the read fails.
std::uint32_t ReadDwordOr(const registry::Key& key, std::u16string_view name, std::uint32_t fallback) {
  std::uint32_t value = 0;
  return key.GetDword(name, &value) ? value : fallback;
}

}  // namespace

std::uint32_t ReadResponseTimeout(const registry::Key& root_key) {
  return ReadDwordOr(root_key, u"ResponseTimeout", kDefaultResponseTimeoutMs);
}

std::uint32_t ReadResponseTimeoutTerminate(const registry::Key& root_key) {
  return ReadDwordOr(root_key, u"ResponseTimeoutTerminate", kDefaultResponseTimeoutTerminateMs);
}

}  // namespace torven::remotesensor
