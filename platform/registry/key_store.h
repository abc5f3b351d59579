// The registry's rows: keys (a tree by parent id) and values (ordered by
// creation). Every function runs inside the caller's transaction and changes
// the last-write time of the key whose contents it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry/hive_database.h"
#include "platform/registry/names.h"
#include "platform/result.h"

namespace torven::platform::registry::store {

inline constexpr std::int64_t kRootId = 1;

struct KeyRow {
  std::int64_t id = 0;
  std::int64_t parent = 0;  // 0 for the hive's root
  bool users_may_set = false;
  std::uint64_t last_write = 0;
};

struct ValueRow {
  std::string name;
  ValueType type = kRegNone;
  std::vector<std::uint8_t> data;
};

// The key with row `id`; nullopt when it no longer exists.
Result<std::optional<KeyRow>> LoadKey(Database& db, std::int64_t id);

// Walks `path` down from `from`; nullopt when a key on it is missing.
Result<std::optional<KeyRow>> FindPath(Database& db, const KeyRow& from, std::span<const Name> path);

// Walks `path` down from `from`, creating the keys that are missing.
Result<KeyRow> CreatePath(Database& db, const KeyRow& from, std::span<const Name> path);

// Subkey names, sorted by folded name.
Result<std::optional<std::string>> SubkeyNameAt(Database& db, std::int64_t id, std::uint32_t index);
Result<std::vector<std::string>> SubkeyNames(Database& db, std::int64_t id);

// Values, in creation order.
Result<std::optional<ValueRow>> FindValue(Database& db, std::int64_t id, const Name& name);
Result<std::optional<ValueRow>> ValueAt(Database& db, std::int64_t id, std::uint32_t index);
Result<std::vector<ValueRow>> Values(Database& db, std::int64_t id);

// Replaces the data of an existing value (keeping its name and place) or
// appends a new one.
Status PutValue(Database& db, std::int64_t id, const Name& name, ValueType type,
                std::span<const std::uint8_t> data);

// False when there was no such value.
Result<bool> RemoveValue(Database& db, std::int64_t id, const Name& name);

Result<bool> HasSubkeys(Database& db, std::int64_t id);

// Removes a key that has no subkeys, with its values.
Status RemoveKey(Database& db, const KeyRow& key);

// Removes everything below a key: all its subkeys and values.
Status RemoveContents(Database& db, std::int64_t id);

Status SetUsersMaySet(Database& db, std::int64_t id, bool allowed);

}  // namespace torven::platform::registry::store
