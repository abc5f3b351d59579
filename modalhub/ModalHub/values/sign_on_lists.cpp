#include "modalhub/ModalHub/values/sign_on_lists.h"

#include <new>

#include "modalhub/ModalHub/values/entry_list.h"

namespace torven::MHub {

using com::BSTR;
using com::HRESULT;
using com::LONG;

namespace {

// A setter's reading of a BSTR: the text up to its first NUL, null as empty.
std::u16string_view TextOf(BSTR text) { return text != nullptr ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

HRESULT VxMonitorData::get_Count(LONG* pVal) { return CountEntries(messages_, pVal); }

HRESULT VxMonitorData::get_WindowMessage(LONG nIndex, LONG* pVal) {
  return GetEntryField(messages_, nIndex, &Message::number, pVal);
}

HRESULT VxMonitorData::Append(LONG WindowMessage) { return AppendEntry(messages_, Message{WindowMessage}); }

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
  try {
    return AppendEntry(controls_, Control{std::u16string(TextOf(ControlID)), ControlType,
                                          std::u16string(TextOf(ControlLabel))});
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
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
  try {
    return AppendEntry(inputs_, Input{std::u16string(TextOf(ControlID)), SecureString(TextOf(ControlData))});
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  }
}

HRESULT VxInputData::RemoveAt(LONG nIndex, LONG nCount) { return RemoveEntries(inputs_, nIndex, nCount); }

}  // namespace torven::MHub
