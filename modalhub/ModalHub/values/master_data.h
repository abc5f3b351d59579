// MHub::VxMasterData (ModalHub.VxMasterData): one application registered
// for sign-on. It makes its monitor and process data by CLSID when it is
// made, and is not made at all when either cannot be. A new object reads
// appID 0, AppType 0, AutoLogon VARIANT_FALSE and empty texts.
#pragma once

#include <string>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class VxMasterData : public com::Dual<modalhub::IMHubVxMasterData> {
 public:
  com::HRESULT Construct();

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubVxMasterData, com::IDispatch>(this, iid);
  }

  com::HRESULT get_appID(com::LONGLONG* pVal) override;
  com::HRESULT put_appID(com::LONGLONG newVal) override;
  com::HRESULT get_AppType(com::LONG* pVal) override;
  com::HRESULT put_AppType(com::LONG newVal) override;
  com::HRESULT get_AppName(com::BSTR* pVal) override;
  com::HRESULT put_AppName(com::BSTR newVal) override;
  com::HRESULT get_AppPath(com::BSTR* pVal) override;
  com::HRESULT put_AppPath(com::BSTR newVal) override;
  com::HRESULT get_ClassName(com::BSTR* pVal) override;
  com::HRESULT put_ClassName(com::BSTR newVal) override;
  com::HRESULT get_WindowText(com::BSTR* pVal) override;
  com::HRESULT put_WindowText(com::BSTR newVal) override;
  com::HRESULT get_AutoLogon(com::VARIANT_BOOL* pVal) override;
  com::HRESULT put_AutoLogon(com::VARIANT_BOOL newVal) override;
  com::HRESULT get_ButtonID(com::BSTR* pVal) override;
  com::HRESULT put_ButtonID(com::BSTR newVal) override;
  com::HRESULT get_MonitorData(modalhub::IMHubVxMonitorData** pVal) override;
  com::HRESULT get_ProcData(modalhub::IMHubVxProcData** pVal) override;

  virtual ~VxMasterData() = default;

 private:
  com::LONGLONG app_id_ = 0;
  com::LONG app_type_ = 0;
  std::u16string app_name_;
  std::u16string app_path_;
  std::u16string class_name_;
  std::u16string window_text_;
  com::VARIANT_BOOL auto_logon_ = 0;  // VARIANT_FALSE
  std::u16string button_id_;
  com::ComPtr<modalhub::IMHubVxMonitorData> monitor_data_;
  com::ComPtr<modalhub::IMHubVxProcData> proc_data_;
};

}  // namespace torven::MHub
