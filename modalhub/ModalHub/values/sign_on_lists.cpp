/*
 * Implements three lists of sign-on entries on top of the shared entry helpers, which do the
 * bounds checks and supply the error codes. Each method picks the list and, for a getter, the
 * entry field to read. Indexes start at 0 here, unlike the 1-based DispatchCollection.
 */
#include "modalhub/ModalHub/values/sign_on_lists.h"

#include <utility>

#include "common/bstr_property/bstr_property.h"
#include "modalhub/ModalHub/values/entry_list.h"

namespace torven::MHub {

using com::BSTR;
using com::HRESULT;
using com::LONG;

HRESULT VxMonitorData::get_Count(LONG* pVal) { return CountEntries(messages_, pVal); }

HRESULT VxMonitorData::get_WindowMessage(LONG nIndex, LONG* pVal) {
  return GetEntryField(messages_, nIndex, &Message::number, pVal);
}

HRESULT VxMonitorData::Append(LONG WindowMessage) { return AppendEntry(messages_, Message{WindowMessage}); }

// With five messages, index 3 and count 2 remove the last two; index 4 and count 2 would end at 6
// and remove nothing.
HRESULT VxMonitorData::RemoveAt(LONG nIndex, LONG nCount) { return RemoveEntries(messages_, nIndex, nCount); }

HRESULT VxProcData::get_Count(LONG* pVal) { return CountEntries(controls_, pVal); }

HRESULT VxProcData::get_ControlID(LONG nIndex, BSTR* pVal) {
  return GetEntryField(controls_, nIndex, &Control::id, pVal);
}

HRESULT VxProcData::get_ControlType(LONG nIndex, LONG* pVal) {
  return GetEntryField(controls_, nIndex, &Control::type, pVal);
}

HRESULT VxProcData::get_ControlLabel(LONG nIndex, BSTR* pVal) {
  return GetEntryField(controls_, nIndex, &Control::label, pVal);
}

HRESULT VxProcData::Append(BSTR ControlID, LONG ControlType, BSTR ControlLabel) {
  Control control{{}, ControlType, {}};
  // The entry is filled in a local first, so a text that cannot be copied leaves the list
  // untouched.
  HRESULT hr = PutBstrProperty(ControlID, control.id);
  if (com::SUCCEEDED(hr)) hr = PutBstrProperty(ControlLabel, control.label);
  return com::SUCCEEDED(hr) ? AppendEntry(controls_, std::move(control)) : hr;
}

HRESULT VxProcData::RemoveAt(LONG nIndex, LONG nCount) { return RemoveEntries(controls_, nIndex, nCount); }

HRESULT VxInputData::get_Count(LONG* pVal) { return CountEntries(inputs_, pVal); }

HRESULT VxInputData::get_ControlID(LONG nIndex, BSTR* pVal) {
  return GetEntryField(inputs_, nIndex, &Input::id, pVal);
}

HRESULT VxInputData::get_ControlData(LONG nIndex, BSTR* pVal) {
  return GetEntryField(inputs_, nIndex, &Input::data, pVal);
}

HRESULT VxInputData::Append(BSTR ControlID, BSTR ControlData) {
  // Ids are not compared with those already listed: appending the same one twice gives two
  // entries.
  Input input;
  HRESULT hr = PutBstrProperty(ControlID, input.id);
  if (com::SUCCEEDED(hr)) hr = PutBstrProperty(ControlData, input.data);
  return com::SUCCEEDED(hr) ? AppendEntry(inputs_, std::move(input)) : hr;
}

HRESULT VxInputData::RemoveAt(LONG nIndex, LONG nCount) { return RemoveEntries(inputs_, nIndex, nCount); }

}  // namespace torven::MHub
