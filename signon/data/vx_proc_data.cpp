/*
 * Maintains the message list and the control list of a process record and notes changes to either.
 * Controls are added through AddControl, which decides whether a key gets a second entry;
 * RebuildControls and CopyFrom empty the list and fill it through that method again. Changes are
 * held at two levels, the record's flag and one per control, so IsChanged and ClearChanged go
 * through both.
 */
#include "signon/data/vx_proc_data.h"

#include <algorithm>

#include "signon/data/fill_vocabulary.h"
#include "signon/data/vx_app_data.h"

namespace torven::signon {
namespace {

constexpr std::uint32_t kWmInitDialog = 0x110;
constexpr std::int32_t kProgramRegistration = 1;

}  // namespace

std::unique_ptr<CVxProcessProcData> CVxProcessProcData::MakeDefault(std::uint32_t app_id, std::int32_t app_type) {
  auto record = std::make_unique<CVxProcessProcData>(app_id);
  if (app_type == kProgramRegistration) record->MonitorData.push_back(kWmInitDialog);
  return record;
}

void CVxProcessProcData::SetMessages(std::vector<std::uint32_t> messages) {
  MonitorData = std::move(messages);
  changed = true;
}

void CVxProcessProcData::AddMessage(std::uint32_t message) {
  MonitorData.push_back(message);
  changed = true;
}

CVxProcData* CVxProcessProcData::AddControl(std::int32_t type, std::u16string_view key) {
  // "USER" added with type 1 and again with type 3 stays one control, now of type 3, while "USER"
  // added twice with type 2 gives two.
  if (!MayRepeatControl(type)) {
    const auto same = std::find_if(ProcData.begin(), ProcData.end(),
                                   [&](const std::unique_ptr<CVxProcData>& control) { return control->ControlID == key; });
    // Only the first control of the key is looked at; if its type may repeat, the new control is
    // appended as a separate entry.
    if (same != ProcData.end() && !MayRepeatControl((*same)->ControlType)) {
      if ((*same)->ControlType != type) {
        (*same)->ControlType = type;
        (*same)->changed = true;
      }
      return same->get();
    }
  }
  ProcData.push_back(std::make_unique<CVxProcData>(type, std::u16string(key)));
  changed = true;
  return ProcData.back().get();
}

bool CVxProcessProcData::RemoveControl(std::u16string_view key) {
  const auto found = std::find_if(ProcData.begin(), ProcData.end(),
                                  [&](const std::unique_ptr<CVxProcData>& control) { return control->ControlID == key; });
  if (found == ProcData.end()) return false;
  ProcData.erase(found);
  changed = true;
  return true;
}

int CVxProcessProcData::MoveControl(int index, int direction) {
  const int moved = MoveInList(ProcData, index, direction);
  if (moved >= 0) changed = true;
  return moved;
}

void CVxProcessProcData::RebuildControls(const CVxAppData& registration) {
  ProcData.clear();
  // Set here because AddControl does not run for a registration without values, although old
  // controls may just have gone.
  changed = true;
  for (const auto& value : registration.FillValues()) AddControl(value->ControlType(), value->ControlID());
}

void CVxProcessProcData::CopyFrom(const CVxProcessProcData& other) {
  // Clearing the list below would empty the source as well if both were one record.
  if (this == &other) return;
  appID = other.appID;
  MonitorData = other.MonitorData;
  ProcData.clear();
  for (const auto& control : other.ProcData) AddControl(control->ControlType, control->ControlID);
  // Comes last, since AddControl raises the flag.
  changed = other.changed;
}

bool CVxProcessProcData::Watches(std::uint32_t message) const {
  return std::find(MonitorData.begin(), MonitorData.end(), message) != MonitorData.end();
}

bool CVxProcessProcData::IsChanged() const {
  return changed || std::any_of(ProcData.begin(), ProcData.end(),
                                [](const std::unique_ptr<CVxProcData>& control) { return control->changed; });
}

void CVxProcessProcData::ClearChanged() {
  changed = false;
  for (const auto& control : ProcData) control->changed = false;
}

}  // namespace torven::signon
