/*
 * Keeps, per application identity, one entry of optional values, where an empty one means that the
 * value is not cached. The put methods create an entry when the identity is new; the find and
 * remove methods never do. Removing empties one value and keeps the entry, so the other values of
 * that identity survive.
 */
#include "bioframework/cryptobridge/settings_cache.h"

namespace torven::cryptobridge {
namespace {

// The enum's order is the array index, so kCount, which sizes the array, must not be passed here.
std::size_t Slot(CachedInt which) { return static_cast<std::size_t>(which); }

}  // namespace

const SettingsCache::Entry* SettingsCache::FindEntry(std::string_view identity) const {
  const auto found = entries_.find(identity);
  return found == entries_.end() ? nullptr : &found->second;
}

// An unknown identity and a value not yet cached both give nullopt, so a stored 0 stays distinct
// from a miss.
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

// The pointer refers into the map entry: a later PutSecretKey changes the value behind it, and
// RemoveSecretKey ends its life, so it must not be held across either.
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

void SettingsCache::PutLastVerify(std::string_view identity, LastVerifyResult result) {
  entries_[std::string(identity)].last_verify = std::move(result);
}

const LastVerifyResult* SettingsCache::FindLastVerify(std::string_view identity) const {
  const Entry* entry = FindEntry(identity);
  return entry == nullptr || !entry->last_verify ? nullptr : &*entry->last_verify;
}

void SettingsCache::RemoveLastVerify(std::string_view identity) {
  if (const auto found = entries_.find(identity); found != entries_.end()) found->second.last_verify.reset();
}

void SettingsCache::PutLastIdentify(std::string_view identity, LastIdentifyResult result) {
  entries_[std::string(identity)].last_identify = std::move(result);
}

const LastIdentifyResult* SettingsCache::FindLastIdentify(std::string_view identity) const {
  const Entry* entry = FindEntry(identity);
  return entry == nullptr || !entry->last_identify ? nullptr : &*entry->last_identify;
}

void SettingsCache::RemoveLastIdentify(std::string_view identity) {
  if (const auto found = entries_.find(identity); found != entries_.end()) found->second.last_identify.reset();
}

}  // namespace torven::cryptobridge
