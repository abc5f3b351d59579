// A registrant: one Windows user's registrations, keyed by their path in
// capitals (one registration per path), with the ids they hold.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "signon/data/vx_app_data.h"

namespace torven::signon {

class CVxUserData {
 public:
  // A registrant of a container: its process records are `process_records`.
  CVxUserData(std::u16string name, ProcessRecordMap* process_records)
      : name_(std::move(name)), process_records_(process_records) {}
  CVxUserData(const CVxUserData&) = delete;
  CVxUserData& operator=(const CVxUserData&) = delete;
  virtual ~CVxUserData() = default;

  using RegistrationMap = std::map<std::u16string, std::unique_ptr<CVxAppData>>;

  const std::u16string& UserName() const { return name_; }
  const RegistrationMap& Registrations() const { return registrations_; }
  const std::vector<std::uint32_t>& AppIDs() const { return app_ids_; }

  // The registration for a URL or window identity line: the one stored
  // under the key's capitals; else, with `partial`, the first starred one
  // whose rest matches (a program's when one ends with the other, a web
  // page's by PartialWebMatch); else null.
  CVxAppData* Lookup(std::u16string_view key, bool partial) const;
  // The first registration, other than the one stored under `skip_path`,
  // whose path collides with `path`: the same apart from a leading "*" and
  // letter case, or, when `exact` is clear or the stored path is starred,
  // matching by the partial rule of its type.
  CVxAppData* FindConflict(std::u16string_view path, std::u16string_view skip_path, bool exact) const;
  // The smallest positive id not held.
  std::uint32_t NextFreeID() const;
  // Keeps the registration's own non-zero id when no other holds it, else
  // gives it NextFreeID(); the id is then held.
  void AssignID(CVxAppData& registration);
  // Stores a copy of `registration` in place of the one under `old_path`
  // (or under its own path when `old_path` is empty), making it and its
  // process record when there is none; returns the stored record.
  CVxAppData* AddOrReplace(const CVxAppData& registration, std::u16string_view old_path);
  // Removes the registration under `path`, its process record and its id;
  // false when there is none.
  bool Remove(std::u16string_view path);
  // Stores a registration read from a data file: an id by AssignID, the
  // map entry under its path (a later one of the same path replaces an
  // earlier one, whose id is then free again).
  void AddRead(std::unique_ptr<CVxAppData> registration);

  ProcessRecordMap* process_records() const { return process_records_; }
  bool IsChanged() const;  // the registrant, its registrations or their values
  void ClearChanged();
  bool changed = true;

 private:
  void ReleaseID(std::uint32_t id);

  std::u16string name_;
  std::vector<std::uint32_t> app_ids_;
  RegistrationMap registrations_;
  ProcessRecordMap* process_records_;
};

// The partial rule between a key and a stored path without its "*", both
// in capitals: programs (type 1) when one ends with the other, web pages
// (type 0) by PartialWebMatch; other types never.
bool PartialPathMatch(std::int32_t app_type, std::u16string_view key, std::u16string_view rest);

}  // namespace torven::signon
