// The registry: a hierarchy of keys holding typed values, kept in SQLite
// databases under the machine root, as the system's settings expect.
//
// Two hives: the machine hive (registry/machine.db) and one hive per user
// (registry/users/<euid>.db). Every write is one transaction and nothing is
// cached in the process, so a crash never leaves half a write and other
// processes see a change as soon as it is committed.
//
// Key and value names compare without regard to case (Unicode simple case
// folding) and keep the case they were created with. Key names hold any
// character but '\' and NUL; value names may hold '\' too. A path is a
// '\'-separated list of key names; the empty path is the key itself.
//
// String data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is stored as UTF-16LE
// with its terminator, as the system wrote it. Every call taking a name comes
// in two forms: UTF-16 (std::u16string_view / char16_t) and 8-bit
// (std::string_view / char, UTF-8). The 8-bit forms also convert string data:
// a query yields UTF-8 bytes, a set takes UTF-8 bytes, so a value written
// through one form reads right through the other. Other data is the same
// bytes in both forms.
//
// Access: a process may write the machine hive when it runs as root (or when
// a test says so). A machine key may carry the flag "every user may set
// values", which lets any process set and delete that key's values (but not
// create or delete keys). A denied write gives 5 (ERROR_ACCESS_DENIED).
//
// Results are Win32 error numbers: 2 missing, 5 denied, 87 bad name or data,
// 234 buffer too short (the needed size is reported), 259 enumeration past
// the end, 1018 the key was deleted while a handle to it was open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::registry {

enum class Hive {
  kLocalMachine,  // HKEY_LOCAL_MACHINE
  kCurrentUser,   // HKEY_CURRENT_USER of the effective uid
};

// What a handle may do. Write access is only granted where the process may
// write (see the concept above); reading through a write-only handle gives 5,
// as writing through a read-only one does.
enum class Access { kRead, kWrite, kAll };

enum class Disposition { kCreatedNew, kOpenedExisting };

// Which text form QueryInfo measures names and string data in.
enum class TextForm { kUtf16, kUtf8 };

// Value types, with the numbers stored data and callers use.
using ValueType = std::uint32_t;
inline constexpr ValueType kRegNone = 0;
inline constexpr ValueType kRegSz = 1;
inline constexpr ValueType kRegExpandSz = 2;
inline constexpr ValueType kRegBinary = 3;
inline constexpr ValueType kRegDword = 4;
inline constexpr ValueType kRegMultiSz = 7;
inline constexpr ValueType kRegQword = 11;

// Whether data of `type` is text (stored as UTF-16LE).
inline bool IsStringType(ValueType type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// String data as stored: the UTF-16 code units of `text` in little-endian
// order, with whatever terminators `text` holds.
inline std::vector<std::uint8_t> ToStringData(std::u16string_view text) {
  std::vector<std::uint8_t> data;
  data.reserve(text.size() * 2);
  for (char16_t unit : text) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return data;
}

// The code units of stored string data; an odd last byte is ignored.
inline std::u16string FromStringData(std::span<const std::uint8_t> data) {
  std::u16string text;
  text.reserve(data.size() / 2);
  for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
    text.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
  }
  return text;
}

// Registry-specific Win32 numbers.
inline constexpr Win32Error kErrorBadDb = 1009;             // ERROR_BADDB: database unreadable
inline constexpr Win32Error kErrorRegistryIoFailed = 1016;  // ERROR_REGISTRY_IO_FAILED

// Limits, checked on every call (beyond them: 87). The data limit holds for
// data as given and as stored.
inline constexpr std::uint32_t kMaxKeyNameLength = 255;      // UTF-16 units per key name
inline constexpr std::uint32_t kMaxValueNameLength = 16383;  // UTF-16 units
inline constexpr std::uint32_t kMaxPathDepth = 512;          // key names in one path
inline constexpr std::uint32_t kMaxValueSize = 16u << 20;    // bytes of data

struct KeyInfo {
  std::uint32_t subkey_count = 0;
  std::uint32_t max_subkey_name_length = 0;  // without terminator
  std::uint32_t value_count = 0;
  std::uint32_t max_value_name_length = 0;   // without terminator
  std::uint32_t max_value_data_size = 0;     // bytes
  std::uint64_t last_write_time = 0;         // FILETIME
};

namespace detail {
// What a Key handle holds: the hive's database file and the key's row.
struct KeyHandle {
  std::string database;
  std::int64_t id = 0;  // 0 once moved from
  Hive hive = Hive::kLocalMachine;
  Access access = Access::kRead;
};
}  // namespace detail

// An open key. Movable, not copyable; closing is the destructor. A handle
// stays bound to the database it was opened in, even if TORVEN_ROOT changes.
class TORVEN_PLATFORM_API Key {
 public:
  // Opens an existing key (2 when missing). `path` is relative to the hive's
  // root or to `parent`; the caller owns the returned handle.
  static Result<Key> Open(Hive hive, std::string_view path, Access access);
  static Result<Key> Open(Hive hive, std::u16string_view path, Access access);
  static Result<Key> Open(const Key& parent, std::string_view path, Access access);
  static Result<Key> Open(const Key& parent, std::u16string_view path, Access access);

  // Opens a key, creating it and any missing keys on its path; reports which
  // happened through `disposition` when not null. Creating from a parent
  // handle needs write access on it.
  static Result<Key> Create(Hive hive, std::string_view path, Access access,
                            Disposition* disposition = nullptr);
  static Result<Key> Create(Hive hive, std::u16string_view path, Access access,
                            Disposition* disposition = nullptr);
  static Result<Key> Create(const Key& parent, std::string_view path, Access access,
                            Disposition* disposition = nullptr);
  static Result<Key> Create(const Key& parent, std::u16string_view path, Access access,
                            Disposition* disposition = nullptr);

  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();

  Hive hive() const { return handle_.hive; }

  // Reads value `name` ("" = the key's default value). `type` and `size` may
  // be null. In: *size is the capacity of `data`; out: the data's size. A
  // null `data` asks only for type and size (0). A `data` shorter than the
  // value gives 234 and the needed size. 2 when the value is missing.
  Status QueryValue(std::u16string_view name, ValueType* type, std::uint8_t* data,
                    std::uint32_t* size) const;
  Status QueryValue(std::string_view name, ValueType* type, std::uint8_t* data,
                    std::uint32_t* size) const;

  // Creates or replaces value `name` with a copy of `data`. The 8-bit form
  // converts string data from UTF-8 (87 when it is not UTF-8).
  Status SetValue(std::u16string_view name, ValueType type, std::span<const std::uint8_t> data);
  Status SetValue(std::string_view name, ValueType type, std::span<const std::uint8_t> data);

  // The name of subkey `index`, subkeys sorted without regard to case; 259
  // past the end. In: *name_length is the capacity of `name` in characters,
  // counting room for the terminator; out: the name's length without it. A
  // buffer too short (or null) gives 234 and the needed length.
  Status EnumKey(std::uint32_t index, char16_t* name, std::uint32_t* name_length) const;
  Status EnumKey(std::uint32_t index, char* name, std::uint32_t* name_length) const;

  // Value `index` in creation order: name as EnumKey, type and data as
  // QueryValue. 234 when either buffer is too short; 259 past the end.
  Status EnumValue(std::uint32_t index, char16_t* name, std::uint32_t* name_length,
                   ValueType* type, std::uint8_t* data, std::uint32_t* size) const;
  Status EnumValue(std::uint32_t index, char* name, std::uint32_t* name_length, ValueType* type,
                   std::uint8_t* data, std::uint32_t* size) const;

  // Counts and longest lengths of this key's subkeys and values, measured in
  // `form`, and the time of its last change.
  Result<KeyInfo> QueryInfo(TextForm form = TextForm::kUtf16) const;

  // Deletes value `name`; 2 when missing.
  Status DeleteValue(std::u16string_view name);
  Status DeleteValue(std::string_view name);

  // Deletes the key at `path` ("" = this key) with its values; 5 while it has
  // subkeys, 2 when missing.
  Status DeleteKey(std::u16string_view path);
  Status DeleteKey(std::string_view path);

  // Deletes the key at `path` and everything below it. With "" the key
  // itself stays and loses all its subkeys and values.
  Status DeleteTree(std::u16string_view path);
  Status DeleteTree(std::string_view path);

  // The persistent "every user may set values" flag; changing it needs the
  // right to write keys of this hive.
  Status SetUsersMaySetValues(bool allowed);
  Result<bool> UsersMaySetValues() const;

  // Typed helpers over the stored bytes. GetDword wants REG_DWORD of 4
  // bytes, GetString REG_SZ or REG_EXPAND_SZ (up to the first terminator);
  // another type or size gives 13. SetString stores the text with its
  // terminator. (*value is written only on success.)
  Status GetDword(std::u16string_view name, std::uint32_t* value) const;
  Status GetDword(std::string_view name, std::uint32_t* value) const;
  Result<std::u16string> GetString(std::u16string_view name) const;
  Result<std::string> GetString(std::string_view name) const;
  Status SetDword(std::u16string_view name, std::uint32_t value);
  Status SetDword(std::string_view name, std::uint32_t value);
  Status SetString(std::u16string_view name, std::u16string_view value, ValueType type = kRegSz);
  Status SetString(std::string_view name, std::string_view value, ValueType type = kRegSz);

 private:
  explicit Key(detail::KeyHandle handle) : handle_(std::move(handle)) {}
  static Result<Key> FromHandle(Result<detail::KeyHandle> handle);

  detail::KeyHandle handle_;
};

// Whether this process may write the machine hive: as root, unless a test
// has said otherwise.
TORVEN_PLATFORM_API bool MayWriteMachineHive();

// Overrides the rule above for tests; nullopt restores it.
TORVEN_PLATFORM_API void SetMachineWriteAllowedForTesting(std::optional<bool> allowed);

// Runs `apply` as one transaction of the registry: every Key call it makes on
// this thread in `hives` joins it, so its changes are committed together, or
// none of them when `apply` fails. Writers in other threads and processes
// wait for it, and it for them. When a call inside still finds the registry
// busy (1460), all is rolled back and `apply` runs again from the start,
// until kTransactionPatienceMs of waiting are used up; then 1460.
TORVEN_PLATFORM_API Status RunTransaction(std::span<const Hive> hives, const std::function<Status()>& apply);

// Real time: a writer may hold the registry for a long import.
inline constexpr std::uint32_t kTransactionPatienceMs = 120000;

}  // namespace torven::platform::registry
