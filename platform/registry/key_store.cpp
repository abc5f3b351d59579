/*
 * Reads and changes the rows of the keys and vals tables: it walks paths name by name, lists
 * subkeys and values, and inserts, replaces or deletes them. Names are matched by their folded
 * form and returned in the spelling they were stored with. No function here begins or commits a
 * transaction, and several run more than one statement, so callers must hold a write transaction
 * around changes and commit it only on success. A lookup of a single row that finds nothing
 * returns an empty optional, not an error.
 */
#include "platform/registry/key_store.h"

#include "platform/clock.h"
#include "platform/registry/failure.h"

namespace torven::platform::registry::store {
namespace {

std::int64_t Now() { return static_cast<std::int64_t>(clock::FileTimeNow()); }

// Reads the next row of a key query; nullopt when there is none.
Result<std::optional<KeyRow>> NextKeyRow(Statement& query) {
  Result<bool> row = query.Step();
  if (!row) return Failure{row.error()};
  if (!*row) return std::optional<KeyRow>();
  // Columns are read by position, so a query passed in must select id, parent, users_may_set and
  // last_write in that order.
  return std::optional<KeyRow>(KeyRow{query.Int(0), query.Int(1), query.Int(2) != 0,
                                      static_cast<std::uint64_t>(query.Int(3))});
}

// Expects name, type and data as the query's columns, in that order.
Result<std::optional<ValueRow>> NextValueRow(Statement& query) {
  Result<bool> row = query.Step();
  if (!row) return Failure{row.error()};
  if (!*row) return std::optional<ValueRow>();
  // SQLite keeps a column's memory only until the statement steps again or is finalized, so the
  // bytes are copied into the row's own vector below.
  const std::span<const std::uint8_t> data = query.Blob(2);
  return std::optional<ValueRow>(ValueRow{std::string(query.Text(0)), static_cast<ValueType>(query.Int(1)),
                                          std::vector<std::uint8_t>(data.begin(), data.end())});
}

// The table allows one row per parent and folded name, so a single step settles the search.
Result<std::optional<KeyRow>> FindChild(Database& db, std::int64_t parent, const Name& name) {
  auto query = Statement::Prepare(db, 
      "SELECT id, IFNULL(parent, 0), users_may_set, last_write FROM keys WHERE parent=?1 AND fold=?2");
  if (!query) return Failure{query.error()};
  query->Bind(1, parent).Bind(2, name.folded);
  return NextKeyRow(*query);
}

Result<KeyRow> InsertChild(Database& db, std::int64_t parent, const Name& name) {
  auto insert = Statement::Prepare(
      db, "INSERT INTO keys(parent, name, fold, last_write) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return Failure{insert.error()};
  const std::int64_t now = Now();
  if (Status status = insert->Bind(1, parent).Bind(2, name.text).Bind(3, name.folded).Bind(4, now).Run();
      !status) {
    return Failure{status.error()};
  }
  // Built without reading the row back: the flag is false because the insert leaves it at its
  // default of 0, whatever the parent's flag is. The row id must be taken before another insert
  // runs on this connection.
  return KeyRow{db.LastInsertId(), parent, false, static_cast<std::uint64_t>(now)};
}

// Marks a key as changed. It is called for the parent when a subkey is added or removed, and for
// the key itself when its values or contents change.
Status Touch(Database& db, std::int64_t id) {
  auto update = Statement::Prepare(db, "UPDATE keys SET last_write=?1 WHERE id=?2");
  if (!update) return update.error();
  return update->Bind(1, Now()).Bind(2, id).Run();
}

// Runs one change statement bound to `id`.
Status RunForKey(Database& db, const char* sql, std::int64_t id) {
  auto statement = Statement::Prepare(db, sql);
  if (!statement) return statement.error();
  return statement->Bind(1, id).Run();
}

}  // namespace

Result<std::optional<KeyRow>> LoadKey(Database& db, std::int64_t id) {
  // The root's NULL parent is read as 0, which is no key's id.
  auto query = Statement::Prepare(db, 
      "SELECT id, IFNULL(parent, 0), users_may_set, last_write FROM keys WHERE id=?1");
  if (!query) return Failure{query.error()};
  query->Bind(1, id);
  return NextKeyRow(*query);
}

// An empty path returns `from` itself. If the second of three names is missing, its lookup leaves
// `current` empty and the third round returns that before using it.
Result<std::optional<KeyRow>> FindPath(Database& db, const KeyRow& from, std::span<const Name> path) {
  Result<std::optional<KeyRow>> current = std::optional<KeyRow>(from);
  for (const Name& name : path) {
    if (!current || !*current) return current;
    current = FindChild(db, (*current)->id, name);
  }
  return current;
}

Result<KeyRow> CreatePath(Database& db, const KeyRow& from, std::span<const Name> path) {
  KeyRow current = from;
  for (const Name& name : path) {
    Result<std::optional<KeyRow>> child = FindChild(db, current.id, name);
    if (!child) return Failure{child.error()};
    if (*child) {
      current = **child;
      continue;
    }
    Result<KeyRow> created = InsertChild(db, current.id, name);
    if (!created) return created;
    // The parent changes, not the new key. With two levels missing below A, A is touched for the
    // first insert and the first new key for the second.
    if (Status status = Touch(db, current.id); !status) return Failure{status.error()};
    current = *created;
  }
  return current;
}

// The index counts from 0 in folded-name order, and one past the end gives nullopt. Positions
// shift between calls: after the subkey at 0 is deleted, the one at 1 moves to 0.
Result<std::optional<std::string>> SubkeyNameAt(Database& db, std::int64_t id, std::uint32_t index) {
  auto query = Statement::Prepare(db, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2");
  if (!query) return Failure{query.error()};
  Result<bool> row = query->Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (!row) return Failure{row.error()};
  return *row ? std::optional<std::string>(query->Text(0)) : std::nullopt;
}

// Sorted as in SubkeyNameAt, so a name's place in the list equals its index there while the
// subkeys stay the same.
Result<std::vector<std::string>> SubkeyNames(Database& db, std::int64_t id) {
  auto query = Statement::Prepare(db, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold");
  if (!query) return Failure{query.error()};
  query->Bind(1, id);
  std::vector<std::string> names;
  for (;;) {
    Result<bool> row = query->Step();
    if (!row) return Failure{row.error()};
    if (!*row) return names;
    names.emplace_back(query->Text(0));
  }
}

Result<std::optional<ValueRow>> FindValue(Database& db, std::int64_t id, const Name& name) {
  auto query = Statement::Prepare(db, "SELECT name, type, data FROM vals WHERE key=?1 AND fold=?2");
  if (!query) return Failure{query.error()};
  query->Bind(1, id).Bind(2, name.folded);
  return NextValueRow(*query);
}

// Values are numbered in the order they were first stored, unlike subkeys, which go by name.
Result<std::optional<ValueRow>> ValueAt(Database& db, std::int64_t id, std::uint32_t index) {
  auto query = Statement::Prepare(
      db, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2");
  if (!query) return Failure{query.error()};
  query->Bind(1, id).Bind(2, static_cast<std::int64_t>(index));
  return NextValueRow(*query);
}

Result<std::vector<ValueRow>> Values(Database& db, std::int64_t id) {
  auto query = Statement::Prepare(db, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq");
  if (!query) return Failure{query.error()};
  query->Bind(1, id);
  std::vector<ValueRow> values;
  for (;;) {
    Result<std::optional<ValueRow>> value = NextValueRow(*query);
    if (!value) return Failure{value.error()};
    if (!*value) return values;
    values.push_back(std::move(**value));
  }
}

// Replacing a value updates just its type and data, so it keeps its place in the listing and the
// spelling of its first write, even if the new name differs but folds alike.
Status PutValue(Database& db, std::int64_t id, const Name& name, ValueType type,
                std::span<const std::uint8_t> data) {
  auto upsert = Statement::Prepare(
      db,
      "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
  if (!upsert) return upsert.error();
  upsert->Bind(1, id).Bind(2, name.text).Bind(3, name.folded).Bind(4, static_cast<std::int64_t>(type));
  if (Status status = upsert->BindBlob(5, data).Run(); !status) return status;
  return Touch(db, id);
}

Result<bool> RemoveValue(Database& db, std::int64_t id, const Name& name) {
  auto remove = Statement::Prepare(db, "DELETE FROM vals WHERE key=?1 AND fold=?2");
  if (!remove) return Failure{remove.error()};
  if (Status status = remove->Bind(1, id).Bind(2, name.folded).Run(); !status) {
    return Failure{status.error()};
  }
  // Read before Touch, whose own update would overwrite the count. When no value matched,
  // last_write stays as it was.
  if (db.Changes() == 0) return false;
  if (Status status = Touch(db, id); !status) return Failure{status.error()};
  return true;
}

Result<bool> HasSubkeys(Database& db, std::int64_t id) {
  auto query = Statement::Prepare(db, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
  if (!query) return Failure{query.error()};
  // Step answers true for a row, which here means that at least one subkey exists.
  return query->Bind(1, id).Step();
}

// Removes this one key and its values. The caller must have made sure that no subkeys are left.
Status RemoveKey(Database& db, const KeyRow& key) {
  if (Status status = RunForKey(db, "DELETE FROM vals WHERE key=?1", key.id); !status) return status;
  if (Status status = RunForKey(db, "DELETE FROM keys WHERE id=?1", key.id); !status) return status;
  return Touch(db, key.parent);
}

// `below` starts with the direct subkeys and adds their subkeys level by level, leaving out the
// key itself. For key 5 with child 7 and grandchild 9 it holds 7 and 9: the values of 5, 7 and 9
// go, then the rows 7 and 9, and 5 stays.
Status RemoveContents(Database& db, std::int64_t id) {
  // Values first: they are found through the keys about to go.
  if (Status status = RunForKey(db,
                                "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent=?1 "
                                "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent=below.id) "
                                "DELETE FROM vals WHERE key=?1 OR key IN (SELECT id FROM below)",
                                id);
      !status) {
    return status;
  }
  if (Status status = RunForKey(db,
                                "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent=?1 "
                                "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent=below.id) "
                                "DELETE FROM keys WHERE id IN (SELECT id FROM below)",
                                id);
      !status) {
    return status;
  }
  return Touch(db, id);
}

// Leaves last_write alone, unlike the changes to values and subkeys.
Status SetUsersMaySet(Database& db, std::int64_t id, bool allowed) {
  auto update = Statement::Prepare(db, "UPDATE keys SET users_may_set=?2 WHERE id=?1");
  if (!update) return update.error();
  return update->Bind(1, id).Bind(2, static_cast<std::int64_t>(allowed)).Run();
}

}  // namespace torven::platform::registry::store
