// What every Key call does first: check the handle, open a transaction on
// the hive's database and load the key, so each call sees one consistent
// state of the registry and either writes all of its change or none.
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <span>

#include "platform/registry.h"
#include "platform/registry/failure.h"
#include "platform/registry/hive_database.h"
#include "platform/registry/key_store.h"
#include "platform/registry/names.h"

namespace torven::platform::registry {

// What a call needs of its handle. kNothing: any handle (opening subkeys);
// kWrite also takes the database's write lock for the call.
enum class Need { kNothing, kRead, kWrite };

struct Session {
  std::shared_ptr<Database> db;
  Transaction transaction;  // declared after `db`, so it ends first
  store::KeyRow key;
};

// 6 for a moved-from handle, 5 when the handle lacks the access, 1018 when
// its key has been deleted.
Result<Session> BeginSession(const detail::KeyHandle& handle, Need need);

// The key at `path` below the session's key; 2 when missing.
Result<store::KeyRow> FindBelow(Session& session, std::span<const Name> path);

// Reads a value (2 when missing) or writes one in its stored form.
Result<store::ValueRow> ReadValue(const detail::KeyHandle& handle, const Name& name);
Status WriteValue(const detail::KeyHandle& handle, const Name& name, ValueType type,
                  std::span<const std::uint8_t> stored);

// Runs `body`, turning a thrown exception (out of memory) into an error
// number, so none leaves the library.
template <class Body>
auto Guarded(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Failure{kErrorNotEnoughMemory};
  } catch (const std::exception&) {
    return Failure{kErrorInternal};
  }
}

}  // namespace torven::platform::registry
