/*
 * Holds the data of one sign-on application: plain numbers and texts that clients read and write,
 * plus two sub-objects, the monitor data and the process data, that they can only fetch. Construct
 * has to succeed before the object is used, since it alone fills the two pointers. The setters
 * check nothing against each other, so a client may set the fields in any order.
 */
#include "modalhub/ModalHub/values/master_data.h"

#include "common/bstr_property/bstr_property.h"
#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::BSTR;
using com::HRESULT;

// Stops at the first failure and returns that HRESULT; monitor data already made are then released
// along with this object by their ComPtr.
HRESULT VxMasterData::Construct() {
  const HRESULT hr = CreateByClsid(modalhub::CLSID_MHubVxMonitorData, &monitor_data_);
  return com::FAILED(hr) ? hr : CreateByClsid(modalhub::CLSID_MHubVxProcData, &proc_data_);
}

HRESULT VxMasterData::get_appID(com::LONGLONG* pVal) { return GetValue(app_id_, pVal); }
HRESULT VxMasterData::put_appID(com::LONGLONG newVal) { return PutValue(app_id_, newVal); }
HRESULT VxMasterData::get_AppType(com::LONG* pVal) { return GetValue(app_type_, pVal); }
HRESULT VxMasterData::put_AppType(com::LONG newVal) { return PutValue(app_type_, newVal); }
HRESULT VxMasterData::get_AppName(BSTR* pVal) { return GetBstrProperty(app_name_, pVal); }
HRESULT VxMasterData::put_AppName(BSTR newVal) { return PutBstrProperty(newVal, app_name_); }
HRESULT VxMasterData::get_AppPath(BSTR* pVal) { return GetBstrProperty(app_path_, pVal); }
HRESULT VxMasterData::put_AppPath(BSTR newVal) { return PutBstrProperty(newVal, app_path_); }
HRESULT VxMasterData::get_ClassName(BSTR* pVal) { return GetBstrProperty(class_name_, pVal); }
HRESULT VxMasterData::put_ClassName(BSTR newVal) { return PutBstrProperty(newVal, class_name_); }
HRESULT VxMasterData::get_WindowText(BSTR* pVal) { return GetBstrProperty(window_text_, pVal); }
HRESULT VxMasterData::put_WindowText(BSTR newVal) { return PutBstrProperty(newVal, window_text_); }
HRESULT VxMasterData::get_AutoLogon(com::VARIANT_BOOL* pVal) { return GetValue(auto_logon_, pVal); }
HRESULT VxMasterData::put_AutoLogon(com::VARIANT_BOOL newVal) { return PutValue(auto_logon_, newVal); }
HRESULT VxMasterData::get_ButtonID(BSTR* pVal) { return GetBstrProperty(button_id_, pVal); }
HRESULT VxMasterData::put_ButtonID(BSTR newVal) { return PutBstrProperty(newVal, button_id_); }
// These two have no setter: every call hands out the same object, and clients change the entries
// through its own Append and RemoveAt.
HRESULT VxMasterData::get_MonitorData(modalhub::IMHubVxMonitorData** pVal) { return monitor_data_.CopyTo(pVal); }
HRESULT VxMasterData::get_ProcData(modalhub::IMHubVxProcData** pVal) { return proc_data_.CopyTo(pVal); }

}  // namespace torven::MHub
