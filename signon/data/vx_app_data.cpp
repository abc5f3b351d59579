/*
 * Edits one registration: its fields and its ordered list of fill values. Two other stores follow
 * that list: the controls of the process record, which share its keys and order, and
 * `key_numbers_`, which remembers the "*N" numbers taken so that repeated keys stay distinct.
 * SetFillValue, RemoveFillValue and MoveFillValue change list and process record together, whereas
 * AppendReadFillValue leaves the record alone. The record is looked up by the current `app_id_`,
 * so the id must be set before values are added.
 */
#include "signon/data/vx_app_data.h"

#include <algorithm>
#include <string>

#include "signon/data/fill_vocabulary.h"

namespace torven::signon {
namespace {

template <class Field, class Value>
void Assign(Field& field, const Value& value, bool& changed) {
  if (field == value) return;
  field = Field(value);
  changed = true;
}

// The number text of a key "base*N" (empty without a "*").
std::u16string_view KeyNumber(std::u16string_view key) {
  const std::size_t star = key.find(u'*');
  return star == std::u16string_view::npos ? std::u16string_view() : key.substr(star + 1);
}

}  // namespace

std::u16string_view BaseKey(std::u16string_view key) { return key.substr(0, key.find(u'*')); }

void FillValueRecord::SetControlID(std::u16string_view id) { Assign(control_id_, id, changed); }
void FillValueRecord::SetControlLabel(std::u16string_view label) { Assign(control_label_, label, changed); }
void FillValueRecord::SetControlType(std::int32_t type) { Assign(control_type_, type, changed); }

void FillValueRecord::SetControlData(std::u16string_view data) {
  // Comparing first also covers a view of the record's own value, which would otherwise be wiped
  // before it is copied.
  if (control_data_ == data) return;
  // The old secret is wiped before its buffer is let go.
  control_data_.Wipe();
  control_data_ = SecureString(data);
  changed = true;
}

void CVxAppData::SetAppID(std::uint32_t id) { Assign(app_id_, id, changed); }
void CVxAppData::SetAppType(std::int32_t type) { Assign(app_type_, type, changed); }
void CVxAppData::SetAppName(std::u16string_view name) { Assign(app_name_, name, changed); }
void CVxAppData::SetAppPath(std::u16string_view path) { Assign(app_path_, path, changed); }
void CVxAppData::SetClassName(std::u16string_view name) { Assign(class_name_, name, changed); }
void CVxAppData::SetWindowText(std::u16string_view text) { Assign(window_text_, text, changed); }
void CVxAppData::SetAutoLogon(std::uint32_t auto_logon) { Assign(auto_logon_, auto_logon, changed); }
void CVxAppData::SetButtonID(std::u16string_view id) { Assign(button_id_, id, changed); }

CVxProcessProcData* CVxAppData::ProcessRecord() const {
  if (process_records_ == nullptr) return nullptr;
  const auto found = process_records_->find(app_id_);
  return found == process_records_->end() ? nullptr : found->second.get();
}

// For a type that may not repeat, an update keeps the stored key: with "USER*1" present, a call
// for "USER" changes that value and takes no new number. A value is appended only when there is
// none to update or the type may repeat.
FillValueRecord* CVxAppData::SetFillValue(std::u16string_view key, std::u16string_view label,
                                          std::u16string_view value, std::int32_t type, bool numbering) {
  CVxProcessProcData* process = ProcessRecord();
  if (!MayRepeatControl(type)) {
    if (FillValueRecord* existing = FindFillValue(BaseKey(key), false)) {
      existing->SetControlLabel(label);
      existing->SetControlData(value);
      existing->SetControlType(type);
      // Goes by the stored key, since the control was added under the numbered one. A missing
      // process record prevents an append but not this update.
      if (process != nullptr) process->AddControl(type, existing->ControlID());
      return existing;
    }
  }
  auto record = std::make_unique<FillValueRecord>();
  std::u16string numbered(key);
  const bool numbers_key = numbering && key.find(u'*') == std::u16string_view::npos;
  // `key` holds no "*" here, so it is its own base: a first "ITEM" becomes "ITEM*1", the next
  // "ITEM*2".
  if (numbers_key) numbered += u"*" + TakeKeyNumber(key);
  // The control goes in before the value, so a failure leaves the list as it was, and only a
  // number taken in this call is given back.
  if (process == nullptr || process->AddControl(type, numbered) == nullptr) {
    if (numbers_key) ReleaseKeyNumber(numbered);
    return nullptr;
  }
  record->SetControlID(numbered);
  record->SetControlLabel(label);
  record->SetControlData(value);
  record->SetControlType(type);
  fill_values_.push_back(std::move(record));
  changed = true;
  return fill_values_.back().get();
}

void CVxAppData::AppendReadFillValue(std::unique_ptr<FillValueRecord> record) {
  // The number is recorded so that a later SetFillValue does not hand it out again. `record` must
  // not be null, as it is read before it is moved.
  RecordKeyNumber(record->ControlID());
  fill_values_.push_back(std::move(record));
}

int CVxAppData::RemoveFillValue(const FillValueRecord* record) {
  const auto found = std::find_if(fill_values_.begin(), fill_values_.end(),
                                  [&](const std::unique_ptr<FillValueRecord>& value) { return value.get() == record; });
  if (found == fill_values_.end()) return 1;
  // A copy, because the erase destroys the record that owns the text, and the control and the
  // number are still to be found by it.
  const std::u16string key = (*found)->ControlID();
  fill_values_.erase(found);
  if (CVxProcessProcData* process = ProcessRecord()) process->RemoveControl(key);
  ReleaseKeyNumber(key);
  changed = true;
  return 0;
}

int CVxAppData::MoveFillValue(int index, int direction) {
  const int moved = MoveInList(fill_values_, index, direction);
  if (moved < 0) return -1;
  // One index serves both lists, which therefore have to hold the same keys in the same order.
  if (CVxProcessProcData* process = ProcessRecord()) process->MoveControl(index, direction);
  changed = true;
  return moved;
}

FillValueRecord* CVxAppData::FindFillValue(std::u16string_view key, bool whole_key) const {
  for (const auto& value : fill_values_) {
    // Only the stored key is cut to its base, so a base search needs a `key` without "*": "USER"
    // finds "USER*1", but "USER*1" finds nothing.
    if (whole_key ? value->ControlID() == key
                  : !MayRepeatControl(value->ControlType()) && BaseKey(value->ControlID()) == key) {
      return value.get();
    }
  }
  return nullptr;
}

bool CVxAppData::WatchesMessage(std::uint32_t message) const {
  const CVxProcessProcData* process = ProcessRecord();
  return process != nullptr && process->Watches(message);
}

void CVxAppData::ClearValues() {
  for (const auto& value : fill_values_) value->SetControlData(u"");
}

void CVxAppData::CopyFrom(const CVxAppData& other) {
  if (this == &other) return;
  app_id_ = other.app_id_;
  app_type_ = other.app_type_;
  app_name_ = other.app_name_;
  app_path_ = other.app_path_;
  class_name_ = other.class_name_;
  window_text_ = other.window_text_;
  auto_logon_ = other.auto_logon_;
  button_id_ = other.button_id_;
  fill_values_.clear();
  for (const auto& value : other.fill_values_) {
    auto copy = std::make_unique<FillValueRecord>();
    copy->SetControlID(value->ControlID());
    copy->SetControlLabel(value->ControlLabel());
    copy->SetControlData(value->ControlData().view());
    copy->SetControlType(value->ControlType());
    // Comes after the setters, since they raise the flag on a difference.
    copy->changed = value->changed;
    fill_values_.push_back(std::move(copy));
  }
  key_numbers_ = other.key_numbers_;
  changed = other.changed;
  // Looked up only now, because `app_id_` has to be the copied one. Within one container both
  // sides find the same record, whose CopyFrom then returns at once.
  CVxProcessProcData* mine = ProcessRecord();
  const CVxProcessProcData* theirs = other.ProcessRecord();
  if (mine != nullptr && theirs != nullptr) mine->CopyFrom(*theirs);
}

bool CVxAppData::IsChanged() const {
  return changed || std::any_of(fill_values_.begin(), fill_values_.end(),
                                [](const std::unique_ptr<FillValueRecord>& value) { return value->changed; });
}

void CVxAppData::ClearChanged() {
  changed = false;
  for (const auto& value : fill_values_) value->changed = false;
}

std::u16string CVxAppData::TakeKeyNumber(std::u16string_view base) {
  std::set<std::u16string>& used = key_numbers_[std::u16string(base)];
  // Counts up until an insert succeeds, so gaps are reused: with "1" and "3" taken the result is
  // "2". The set is ordered as text ("10" before "2"), so its last entry need not be the highest
  // number.
  for (unsigned number = 1;; ++number) {
    const std::string digits = std::to_string(number);
    std::u16string text(digits.begin(), digits.end());
    if (used.insert(text).second) return text;
  }
}

void CVxAppData::RecordKeyNumber(std::u16string_view key) {
  if (key.find(u'*') == std::u16string_view::npos) return;
  key_numbers_[std::u16string(BaseKey(key))].insert(std::u16string(KeyNumber(key)));
}

void CVxAppData::ReleaseKeyNumber(std::u16string_view key) {
  if (key.find(u'*') == std::u16string_view::npos) return;
  const auto numbers = key_numbers_.find(BaseKey(key));
  if (numbers == key_numbers_.end()) return;
  numbers->second.erase(std::u16string(KeyNumber(key)));
  if (numbers->second.empty()) key_numbers_.erase(numbers);
}

}  // namespace torven::signon
