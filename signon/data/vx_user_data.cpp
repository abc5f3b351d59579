/*
 * Finds, stores and removes registrations in a map keyed by path, putting incoming paths and keys
 * in capitals before they are compared. `app_ids_` lists the ids held and is updated along with
 * the map. Process records live in a map shared with the container: AddOrReplace makes one for a
 * new registration whose id has none, Remove deletes it, and AddRead leaves that map alone.
 */
#include "signon/data/vx_user_data.h"

#include <algorithm>

#include "platform/text.h"
#include "signon/data/url_match.h"

namespace torven::signon {
namespace {

constexpr std::int32_t kWebPage = 0;
constexpr std::int32_t kProgram = 1;

using platform::text::UpperCase;

bool Starred(std::u16string_view path) { return !path.empty() && path.front() == u'*'; }

}  // namespace

bool PartialPathMatch(std::int32_t app_type, std::u16string_view key, std::u16string_view rest) {
  switch (app_type) {
    case kProgram: return key.ends_with(rest) || rest.ends_with(key);
    case kWebPage: return PartialWebMatch(key, rest);
    default: return false;
  }
}

CVxAppData* CVxUserData::Lookup(std::u16string_view key, bool partial) const {
  const std::u16string upper = UpperCase(key);
  if (const auto found = registrations_.find(upper); found != registrations_.end()) return found->second.get();
  if (!partial) return nullptr;
  // The map runs in text order and the first match wins, not the longest: for the program key
  // "C:\TOOLS\APP.EXE", a stored "*APP.EXE" is returned before "*TOOLS\APP.EXE".
  for (const auto& [path, registration] : registrations_) {
    if (Starred(path) && PartialPathMatch(registration->AppType(), upper, std::u16string_view(path).substr(1))) {
      return registration.get();
    }
  }
  return nullptr;
}

CVxAppData* CVxUserData::FindConflict(std::u16string_view path, std::u16string_view skip_path, bool exact) const {
  const std::u16string upper = UpperCase(path);
  const std::u16string skip = UpperCase(skip_path);
  for (const auto& [stored, registration] : registrations_) {
    if (!skip.empty() && stored == skip) continue;
    const bool starred = Starred(stored);
    const std::u16string_view rest = std::u16string_view(stored).substr(starred ? 1 : 0);
    if (rest == upper) return registration.get();
    // With `exact`, an unstarred stored path collides only by the equality tested above; a starred
    // one still collides by its partial rule, since Lookup could choose it for the new path.
    if ((!exact || starred) && PartialPathMatch(registration->AppType(), upper, rest)) return registration.get();
  }
  return nullptr;
}

std::uint32_t CVxUserData::NextFreeID() const {
  std::uint32_t id = 1;
  while (std::find(app_ids_.begin(), app_ids_.end(), id) != app_ids_.end()) ++id;
  return id;
}

void CVxUserData::AssignID(CVxAppData& registration) {
  const std::uint32_t own = registration.appID();
  const bool taken = std::find(app_ids_.begin(), app_ids_.end(), own) != app_ids_.end();
  // Registrations coming in with ids 5, 5 and 0 end up with 5, 1 and 2 when no ids were held
  // before.
  if (own == 0 || taken) registration.SetAppID(NextFreeID());
  app_ids_.push_back(registration.appID());
}

CVxAppData* CVxUserData::AddOrReplace(const CVxAppData& registration, std::u16string_view old_path) {
  const std::u16string old_key = UpperCase(old_path.empty() ? std::u16string_view(registration.AppPath()) : old_path);
  std::unique_ptr<CVxAppData> stored;
  // Taking the entry out keeps the object itself, so pointers to it stay valid when it is stored
  // under a new key.
  if (auto node = registrations_.extract(old_key)) stored = std::move(node.mapped());
  if (!stored) {
    stored = std::make_unique<CVxAppData>(process_records_);
    // The record has to exist before CopyFrom, which copies messages and controls only into a
    // record it can find.
    if (!process_records_->contains(registration.appID())) {
      process_records_->emplace(registration.appID(),
                                CVxProcessProcData::MakeDefault(registration.appID(), registration.AppType()));
    }
  }
  stored->CopyFrom(registration);
  if (std::find(app_ids_.begin(), app_ids_.end(), stored->appID()) == app_ids_.end()) {
    app_ids_.push_back(stored->appID());
  }
  CVxAppData* result = stored.get();
  auto& slot = registrations_[UpperCase(stored->AppPath())];
  // A registration already under the new path gives way; FindConflict is
  // there to keep that from happening.
  if (slot) ReleaseID(slot->appID());
  slot = std::move(stored);
  changed = true;
  return result;
}

bool CVxUserData::Remove(std::u16string_view path) {
  const auto found = registrations_.find(UpperCase(path));
  if (found == registrations_.end()) return false;
  const std::uint32_t id = found->second->appID();
  registrations_.erase(found);
  process_records_->erase(id);
  ReleaseID(id);
  changed = true;
  return true;
}

void CVxUserData::AddRead(std::unique_ptr<CVxAppData> registration) {
  // Runs before an earlier entry of the same path gives up its id: if two entries share a path and
  // id 3 and no other id is held, the later one gets 1 and 3 becomes free.
  AssignID(*registration);
  auto& slot = registrations_[UpperCase(registration->AppPath())];
  if (slot) ReleaseID(slot->appID());
  slot = std::move(registration);
}

void CVxUserData::ReleaseID(std::uint32_t id) {
  if (const auto found = std::find(app_ids_.begin(), app_ids_.end(), id); found != app_ids_.end()) {
    app_ids_.erase(found);
  }
}

bool CVxUserData::IsChanged() const {
  return changed || std::any_of(registrations_.begin(), registrations_.end(),
                                [](const auto& entry) { return entry.second->IsChanged(); });
}

void CVxUserData::ClearChanged() {
  changed = false;
  for (const auto& entry : registrations_) entry.second->ClearChanged();
}

}  // namespace torven::signon
