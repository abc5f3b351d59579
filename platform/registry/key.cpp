// Key handles: opening and creating keys, deleting them, and their flag.
// A handle names its key by row id (never reused), so once its key is
// deleted it answers 1018, even when a key of the same name is made again.
#include <utility>

#include "platform/registry.h"
#include "platform/registry/access_policy.h"
#include "platform/registry/key_session.h"

namespace torven::platform::registry {
namespace {

// The hive's root key as a starting point with every right; whether a call
// may actually write is decided per key.
detail::KeyHandle HiveRoot(Hive hive) {
  // The path is worked out anew on each call, so opening by hive follows the current machine root,
  // while opening below a Key keeps to the database path stored in that handle.
  return detail::KeyHandle{HiveDatabasePath(hive), store::kRootId, hive, Access::kAll};
}

// Write access is granted only where the process may set values.
bool MayOpen(Hive hive, const store::KeyRow& key, Access access) {
  return access == Access::kRead || MaySetValues(hive, key.users_may_set);
}

// Looks the path up inside a read transaction that is left to roll back, since nothing is written.
// An empty path gives a second handle to the origin's own key.
template <class Char>
Result<detail::KeyHandle> OpenBelow(const detail::KeyHandle& origin,
                                    std::basic_string_view<Char> path, Access access) {
  Result<std::vector<Name>> names = ParseKeyPath(path);
  if (!names) return Failure{names.error()};
  // An origin opened for writing only will do as well: the new handle's rights are checked against
  // the key found, not inherited from the origin.
  Result<Session> session = BeginSession(origin, Need::kNothing);
  if (!session) return Failure{session.error()};
  Result<store::KeyRow> key = FindBelow(*session, *names);
  if (!key) return Failure{key.error()};
  if (!MayOpen(origin.hive, *key, access)) return Failure{kErrorAccessDenied};
  return detail::KeyHandle{origin.database, key->id, origin.hive, access};
}

// Looks up and creates under one write lock. When two processes ask for the same missing path, the
// second begins after the first has committed, so it finds the key and reports kOpenedExisting.
template <class Char>
Result<detail::KeyHandle> CreateBelow(const detail::KeyHandle& origin,
                                      std::basic_string_view<Char> path, Access access,
                                      Disposition* disposition) {
  Result<std::vector<Name>> names = ParseKeyPath(path);
  if (!names) return Failure{names.error()};
  // The origin must grant writing even if the key turns out to exist; a read-only origin is
  // refused with 5.
  Result<Session> session = BeginSession(origin, Need::kWrite);
  if (!session) return Failure{session.error()};
  Result<std::optional<store::KeyRow>> found = store::FindPath(*session->db, session->key, *names);
  if (!found) return Failure{found.error()};
  const bool create = !found->has_value();
  // Asked only when something is missing, so a caller who may not create keys can still open
  // existing ones this way.
  if (create && !MayWriteKeys(origin.hive)) return Failure{kErrorAccessDenied};
  // CreatePath walks from the session's key again and adds just the missing levels: for three
  // names of which the first exists, it inserts two.
  Result<store::KeyRow> key = create ? store::CreatePath(*session->db, session->key, *names)
                                     : Result<store::KeyRow>(**found);
  if (!key) return Failure{key.error()};
  // This comes before the commit, so a refusal here also undoes the keys just inserted.
  if (!MayOpen(origin.hive, *key, access)) return Failure{kErrorAccessDenied};
  if (Status status = session->transaction.Commit(); !status) return Failure{status.error()};
  // Set after the commit, so on failure the caller's variable keeps its old value.
  if (disposition != nullptr) {
    *disposition = create ? Disposition::kCreatedNew : Disposition::kOpenedExisting;
  }
  return detail::KeyHandle{origin.database, key->id, origin.hive, access};
}

// Runs `remove` on the key at `path` below `handle` inside one write
// transaction, once the caller may change keys; commits when it succeeds.
template <class Char, class Remove>
Status RemoveAt(const detail::KeyHandle& handle, std::basic_string_view<Char> path, Remove remove) {
  return Guarded([&]() -> Status {
    Result<std::vector<Name>> names = ParseKeyPath(path);
    if (!names) return names.error();
    Result<Session> session = BeginSession(handle, Need::kWrite);
    if (!session) return session.error();
    if (!MayWriteKeys(handle.hive)) return kErrorAccessDenied;
    Result<store::KeyRow> key = FindBelow(*session, *names);
    if (!key) return key.error();
    // Returning without a commit rolls back whatever `remove` had already deleted.
    if (Status status = remove(*session->db, *key, names->empty()); !status) return status;
    return session->transaction.Commit();
  });
}

template <class Char>
Status DeleteKeyAt(const detail::KeyHandle& handle, std::basic_string_view<Char> path) {
  return RemoveAt(handle, path, [](auto& db, const store::KeyRow& key, bool) -> Status {
    // An empty path on a root handle leads here. Paths in the hive are walked down from the root,
    // so it has to stay.
    if (key.id == store::kRootId) return kErrorAccessDenied;
    Result<bool> has_subkeys = store::HasSubkeys(db, key.id);
    if (!has_subkeys) return has_subkeys.error();
    if (*has_subkeys) return kErrorAccessDenied;
    return store::RemoveKey(db, key);
  });
}

// No root test is needed: the root has no parent, so only an empty path finds it, and that case
// keeps the key.
template <class Char>
Status DeleteTreeAt(const detail::KeyHandle& handle, std::basic_string_view<Char> path) {
  return RemoveAt(handle, path, [](auto& db, const store::KeyRow& key, bool is_handle_key) -> Status {
    // The contents go first because RemoveKey deletes a single key row and would leave subkeys
    // pointing to a parent that is gone.
    if (Status status = store::RemoveContents(db, key.id); !status) return status;
    // The empty path empties the key itself but keeps it.
    return is_handle_key ? Status{} : store::RemoveKey(db, key);
  });
}

}  // namespace

Result<Key> Key::FromHandle(Result<detail::KeyHandle> handle) {
  if (!handle) return Failure{handle.error()};
  return Key(std::move(*handle));
}

// Each factory catches what may be thrown on its way (out of memory).
Result<Key> Key::Open(Hive hive, std::string_view path, Access access) {
  return Guarded([&] { return FromHandle(OpenBelow(HiveRoot(hive), path, access)); });
}
Result<Key> Key::Open(Hive hive, std::u16string_view path, Access access) {
  return Guarded([&] { return FromHandle(OpenBelow(HiveRoot(hive), path, access)); });
}
Result<Key> Key::Open(const Key& parent, std::string_view path, Access access) {
  return Guarded([&] { return FromHandle(OpenBelow(parent.handle_, path, access)); });
}
Result<Key> Key::Open(const Key& parent, std::u16string_view path, Access access) {
  return Guarded([&] { return FromHandle(OpenBelow(parent.handle_, path, access)); });
}

Result<Key> Key::Create(Hive hive, std::string_view path, Access access, Disposition* disposition) {
  return Guarded([&] { return FromHandle(CreateBelow(HiveRoot(hive), path, access, disposition)); });
}
Result<Key> Key::Create(Hive hive, std::u16string_view path, Access access, Disposition* disposition) {
  return Guarded([&] { return FromHandle(CreateBelow(HiveRoot(hive), path, access, disposition)); });
}
Result<Key> Key::Create(const Key& parent, std::string_view path, Access access,
                        Disposition* disposition) {
  return Guarded([&] { return FromHandle(CreateBelow(parent.handle_, path, access, disposition)); });
}
Result<Key> Key::Create(const Key& parent, std::u16string_view path, Access access,
                        Disposition* disposition) {
  return Guarded([&] { return FromHandle(CreateBelow(parent.handle_, path, access, disposition)); });
}

// The source is left with an empty handle, which BeginSession answers with 6.
Key::Key(Key&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}

// Moving a key onto itself keeps its handle: exchange takes the old value out first, and the
// assignment then puts it back.
Key& Key::operator=(Key&& other) noexcept {
  handle_ = std::exchange(other.handle_, {});
  return *this;
}

// Nothing to release: connections belong to the thread, not the handle.
Key::~Key() = default;

Status Key::DeleteKey(std::u16string_view path) { return DeleteKeyAt(handle_, path); }
Status Key::DeleteKey(std::string_view path) { return DeleteKeyAt(handle_, path); }
Status Key::DeleteTree(std::u16string_view path) { return DeleteTreeAt(handle_, path); }
Status Key::DeleteTree(std::string_view path) { return DeleteTreeAt(handle_, path); }

// Takes a handle with write access and a caller who may change keys. The flag itself is not
// consulted, so being allowed to set values through it does not allow changing it.
Status Key::SetUsersMaySetValues(bool allowed) {
  return Guarded([&]() -> Status {
    Result<Session> session = BeginSession(handle_, Need::kWrite);
    if (!session) return session.error();
    if (!MayWriteKeys(handle_.hive)) return kErrorAccessDenied;
    if (Status status = store::SetUsersMaySet(*session->db, handle_.id, allowed); !status) return status;
    return session->transaction.Commit();
  });
}

// Works on a write-only handle too, and returns the flag as it is stored now, not as it was when
// the handle was opened.
Result<bool> Key::UsersMaySetValues() const {
  return Guarded([&]() -> Result<bool> {
    Result<Session> session = BeginSession(handle_, Need::kNothing);
    if (!session) return Failure{session.error()};
    return session->key.users_may_set;
  });
}

}  // namespace torven::platform::registry
