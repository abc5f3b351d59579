#include "bioframework/cryptobridge/settings_cache.h"

namespace torven::cryptobridge {
namespace {

std::size_t Slot(CachedInt which) { return static_cast<std::size_t>(which); }

}  // namespace

const SettingsCache::Entry* SettingsCache::FindEntry(std::string_view identity) const {
  const auto found = entries_.find(identity);
  return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::int32_t> SettingsCache::Find(std::string_view identity, CachedInt which) const {
  const Entry* entry = FindEntry(identity);
  return entry == nullptr ? std::nullopt : entry->ints[Slot(which)];
}

void SettingsCache::Put(std::string_view identity, CachedInt which, std::int32_t value) {
  entries_[std::string(identity)].ints[Slot(which)] = value;
}

void SettingsCache::Remove(std::string_view identity, CachedInt which) {
  if (const auto found = entries_.find(identity); found != entries_.end()) found->second.ints[Slot(which)].reset();
}

const CSecureBuffer* SettingsCache::FindSecretKey(std::string_view identity) const {
  const Entry* entry = FindEntry(identity);
  return entry == nullptr || !entry->secret_key ? nullptr : &*entry->secret_key;
}

void SettingsCache::PutSecretKey(std::string_view identity, const CSecureBuffer& value) {
  entries_[std::string(identity)].secret_key = value;
}

void SettingsCache::RemoveSecretKey(std::string_view identity) {
  if (const auto found = entries_.find(identity); found != entries_.end()) found->second.secret_key.reset();
}

}  // namespace torven::cryptobridge
