/*
 * Opens the session that registry calls run in, and builds path lookup and the reading and writing
 * of values on top of it. BeginSession checks the handle, connects, begins the transaction and
 * loads the key row, stopping at the first error. The session then belongs to the caller: changes
 * last only if its transaction is committed, and dropping it rolls them back.
 */
#include "platform/registry/key_session.h"

#include "platform/registry/access_policy.h"

namespace torven::platform::registry {
namespace {

// kAll passes both tests, because each one rules out only the opposite single right.
bool Grants(Access access, Need need) {
  switch (need) {
    case Need::kNothing:
      return true;
    case Need::kRead:
      return access != Access::kWrite;
    case Need::kWrite:
      return access != Access::kRead;
  }
  return false;
}

}  // namespace

Result<Session> BeginSession(const detail::KeyHandle& handle, Need need) {
  if (handle.id == 0) return Failure{kErrorInvalidHandle};
  if (!Grants(handle.access, need)) return Failure{kErrorAccessDenied};
  Result<std::shared_ptr<Database>> db = ConnectHive(handle.database);
  if (!db) return Failure{db.error()};
  const auto kind = need == Need::kWrite ? Transaction::Kind::kWrite : Transaction::Kind::kRead;
  Result<Transaction> transaction = Transaction::Begin(**db, kind);
  if (!transaction) return Failure{transaction.error()};
  Result<std::optional<store::KeyRow>> key = store::LoadKey(**db, handle.id);
  if (!key) return Failure{key.error()};
  if (!*key) return Failure{kErrorKeyDeleted};
  // Moving the shared pointer leaves the Database object where it is, so the transaction begun on
  // it stays valid.
  return Session{std::move(*db), std::move(*transaction), **key};
}

Result<store::KeyRow> FindBelow(Session& session, std::span<const Name> path) {
  Result<std::optional<store::KeyRow>> found = store::FindPath(*session.db, session.key, path);
  if (!found) return Failure{found.error()};
  if (!*found) return Failure{kErrorFileNotFound};
  return **found;
}

Result<store::ValueRow> ReadValue(const detail::KeyHandle& handle, const Name& name) {
  Result<Session> session = BeginSession(handle, Need::kRead);
  if (!session) return Failure{session.error()};
  Result<std::optional<store::ValueRow>> value = store::FindValue(*session->db, session->key.id, name);
  if (!value) return Failure{value.error()};
  if (!*value) return Failure{kErrorFileNotFound};
  return std::move(**value);
}

Status WriteValue(const detail::KeyHandle& handle, const Name& name, ValueType type,
                  std::span<const std::uint8_t> stored) {
  // Checked before the write lock is taken; a value of exactly kMaxValueSize bytes still passes.
  if (stored.size() > kMaxValueSize) return kErrorInvalidParameter;
  Result<Session> session = BeginSession(handle, Need::kWrite);
  if (!session) return session.error();
  // Uses the flag just loaded, so a handle opened for writing can be refused later, once the flag
  // is cleared.
  if (!MaySetValues(handle.hive, session->key.users_may_set)) return kErrorAccessDenied;
  if (Status status = store::PutValue(*session->db, session->key.id, name, type, stored); !status) {
    return status;
  }
  return session->transaction.Commit();
}

}  // namespace torven::platform::registry
