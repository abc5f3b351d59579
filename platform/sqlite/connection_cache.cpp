#include "platform/sqlite/connection_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace torven::platform::sqlite {
namespace {

// Connections kept per thread; older ones are closed (tests switch machine
// roots often, real processes use one database per service).
constexpr std::size_t kCachedConnections = 8;

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

class ConnectionCache {
 public:
  ~ConnectionCache() { AbandonIfForked(); }

  Result<std::shared_ptr<Database>> Get(const std::string& path, const Profile& profile) {
    using Connected = Result<std::shared_ptr<Database>>;
    AbandonIfForked();
    if (std::shared_ptr<Database> cached = Reuse(path)) return cached;
    auto opened = Database::Open(path, profile);
    if (!opened) return Connected::Error(opened.error());
    const std::optional<FileIdentity> identity = IdentityOf(path);
    if (!identity) return Connected::Error((*opened)->Error(SQLITE_CANTOPEN));
    if (entries_.size() == kCachedConnections) entries_.erase(entries_.begin());
    entries_.push_back({path, *identity, std::shared_ptr<Database>(std::move(*opened))});
    return entries_.back().db;
  }

 private:
  struct Entry {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<Database> db;
  };

  // The cached connection to `path` while it is still on the file there,
  // else null; a stale one is dropped.
  std::shared_ptr<Database> Reuse(const std::string& path) {
    auto found = std::ranges::find(entries_, path, &Entry::path);
    if (found == entries_.end()) return nullptr;
    if (IdentityOf(path) != found->identity) {
      entries_.erase(found);
      return nullptr;
    }
    std::rotate(found, found + 1, entries_.end());  // most recently used last
    return entries_.back().db;
  }

  void AbandonIfForked() {
    if (pid_ == getpid()) return;
    for (Entry& entry : entries_) entry.db->Abandon();
    entries_.clear();
    pid_ = getpid();
  }

  pid_t pid_ = getpid();
  std::vector<Entry> entries_;
};

}  // namespace

Result<std::shared_ptr<Database>> Connect(const std::string& path, const Profile& profile) {
  thread_local ConnectionCache cache;
  return cache.Get(path, profile);
}

}  // namespace torven::platform::sqlite
