// A registration: which program window or web page is a sign-on target,
// the values typed into its controls, the button pressed afterwards and
// whether a finger-vein verification comes first. Its process record is
// the one with its appID in the container's map, found there on each use,
// so a record the container drops is never reached through a stale link.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/wiping/secure_string.h"
#include "signon/data/vx_proc_data.h"

namespace torven::signon {

// Process records by appID, shared by every registrant of a container.
using ProcessRecordMap = std::map<std::uint32_t, std::unique_ptr<CVxProcessProcData>>;

// The part of a control key before its first "*" (the whole key without one).
std::u16string_view BaseKey(std::u16string_view key);

// One value to fill. Its setters mark it changed only on a real change.
class FillValueRecord {
 public:
  FillValueRecord() = default;
  virtual ~FillValueRecord() = default;

  const std::u16string& ControlID() const { return control_id_; }
  const std::u16string& ControlLabel() const { return control_label_; }
  // The value to type: a secret, wiped when replaced or freed.
  const SecureString& ControlData() const { return control_data_; }
  std::int32_t ControlType() const { return control_type_; }

  void SetControlID(std::u16string_view id);
  void SetControlLabel(std::u16string_view label);
  void SetControlData(std::u16string_view data);
  void SetControlType(std::int32_t type);

  bool changed = true;

 private:
  std::u16string control_id_;
  std::u16string control_label_;
  SecureString control_data_;
  std::int32_t control_type_ = -1;
};

class CVxAppData {
 public:
  CVxAppData() = default;
  // A registration of a container: its process record is looked up in
  // `process_records` (which outlives it).
  explicit CVxAppData(ProcessRecordMap* process_records) : process_records_(process_records) {}
  CVxAppData(const CVxAppData&) = delete;
  CVxAppData& operator=(const CVxAppData&) = delete;
  virtual ~CVxAppData() = default;

  std::uint32_t appID() const { return app_id_; }
  std::int32_t AppType() const { return app_type_; }
  const std::u16string& AppName() const { return app_name_; }
  const std::u16string& AppPath() const { return app_path_; }
  const std::u16string& ClassName() const { return class_name_; }
  const std::u16string& WindowText() const { return window_text_; }
  std::uint32_t AutoLogon() const { return auto_logon_; }
  const std::u16string& ButtonID() const { return button_id_; }
  const std::vector<std::unique_ptr<FillValueRecord>>& FillValues() const { return fill_values_; }

  void SetAppID(std::uint32_t id);
  void SetAppType(std::int32_t type);
  void SetAppName(std::u16string_view name);
  void SetAppPath(std::u16string_view path);
  void SetClassName(std::u16string_view name);
  void SetWindowText(std::u16string_view text);
  void SetAutoLogon(std::uint32_t auto_logon);
  void SetButtonID(std::u16string_view id);

  // Updates the value of the key's base (types other than 2 and 4) or
  // appends a new one, numbering its key "*N" when `numbering` is set and
  // the key holds no "*". A new value is appended only when the process
  // record takes its control. Returns the value updated or appended, or
  // null when none was.
  FillValueRecord* SetFillValue(std::u16string_view key, std::u16string_view label, std::u16string_view value,
                                std::int32_t type, bool numbering);
  // Appends a value as read from a data file (unchanged), recording its
  // key's number.
  void AppendReadFillValue(std::unique_ptr<FillValueRecord> record);
  // Removes the value, its control and its key's number: 0 when removed,
  // 1 when the record is not one of this registration's.
  int RemoveFillValue(const FillValueRecord* record);
  // Swaps value `index` (and its control) with its neighbour; the new
  // index, or -1 for another direction than -1 or +1, an index outside the
  // list, the first moved up or the last moved down.
  int MoveFillValue(int index, int direction);
  // With `whole_key`, the first value whose key is `key`; otherwise the
  // first of a type other than 2 and 4 whose base key is `key`.
  FillValueRecord* FindFillValue(std::u16string_view key, bool whole_key) const;
  bool WatchesMessage(std::uint32_t message) const;
  // Empties every value (marking those that held one).
  void ClearValues();
  // A deep copy of `other` (fields, values, numbers, changed flags); when
  // both have process records, `other`'s is copied into this one's.
  void CopyFrom(const CVxAppData& other);

  // The record with this appID in the container's map; null for a
  // registration outside a container or without one.
  CVxProcessProcData* ProcessRecord() const;
  ProcessRecordMap* process_records() const { return process_records_; }

  bool IsChanged() const;  // this record or any of its values
  void ClearChanged();
  bool changed = true;

 private:
  // The smallest positive number not yet used with `base`, recorded.
  std::u16string TakeKeyNumber(std::u16string_view base);
  // Records, or releases, the "*N" number of a key.
  void RecordKeyNumber(std::u16string_view key);
  void ReleaseKeyNumber(std::u16string_view key);

  std::uint32_t app_id_ = 0;
  std::int32_t app_type_ = -1;
  std::u16string app_name_;
  std::u16string app_path_;
  std::u16string class_name_;
  std::u16string window_text_;
  std::uint32_t auto_logon_ = 0;
  std::u16string button_id_;
  std::vector<std::unique_ptr<FillValueRecord>> fill_values_;
  // Numbers in use for each base key, as the texts after the "*".
  std::map<std::u16string, std::set<std::u16string>, std::less<>> key_numbers_;
  ProcessRecordMap* process_records_ = nullptr;
};

}  // namespace torven::signon
