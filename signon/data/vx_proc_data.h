// The process record of a registration: the window messages on which the
// hook library acts for it and the controls that take part, in fill order.
// Every record carries a changed flag: set when made and on every real
// change, cleared when read from or written to a data file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torven::signon {

class CVxAppData;

// One control of a process record.
class CVxProcData {
 public:
  CVxProcData() = default;
  CVxProcData(std::int32_t type, std::u16string id) : ControlType(type), ControlID(std::move(id)) {}
  virtual ~CVxProcData() = default;

  std::int32_t ControlType = -1;
  std::u16string ControlID;  // the fill value's key, with any "*N"
  bool changed = true;
};

class CVxProcessProcData {
 public:
  CVxProcessProcData() = default;
  explicit CVxProcessProcData(std::uint32_t app_id) : appID(app_id) {}
  // The record a new registration of `app_type` gets: a program's
  // (type 1) watches WM_INITDIALOG, any other none.
  static std::unique_ptr<CVxProcessProcData> MakeDefault(std::uint32_t app_id, std::int32_t app_type);
  virtual ~CVxProcessProcData() = default;

  void SetMessages(std::vector<std::uint32_t> messages);
  void AddMessage(std::uint32_t message);
  // A type other than 2 and 4 takes the first control of the same key and,
  // when that one's type is not 2 or 4 either, updates its type; otherwise
  // a new control is appended. Returns the control.
  CVxProcData* AddControl(std::int32_t type, std::u16string_view key);
  // Removes the first control of exactly this key; false when none.
  bool RemoveControl(std::u16string_view key);
  // Swaps the control at `index` with its neighbour in `direction` (-1 or
  // +1); the new index, or -1 when there is no such move.
  int MoveControl(int index, int direction);
  // The controls again from the registration's fill values, in order.
  void RebuildControls(const CVxAppData& registration);
  // Copies id, messages, controls (through AddControl) and changed flag.
  void CopyFrom(const CVxProcessProcData& other);
  bool Watches(std::uint32_t message) const;

  bool IsChanged() const;
  // After a write or a read: this record and its controls are unchanged.
  void ClearChanged();

  std::uint32_t appID = 0;
  std::vector<std::uint32_t> MonitorData;
  std::vector<std::unique_ptr<CVxProcData>> ProcData;
  bool changed = true;
};

// Swaps `list[index]` with its neighbour in `direction`; the new index or -1.
template <class T>
int MoveInList(std::vector<T>& list, int index, int direction) {
  if (direction != -1 && direction != 1) return -1;
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return -1;
  const int other = index + direction;
  if (other < 0 || static_cast<std::size_t>(other) >= list.size()) return -1;
  std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(other)]);
  return other;
}

}  // namespace torven::signon
