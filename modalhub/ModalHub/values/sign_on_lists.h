// The sign-on data lists: MHub::VxMonitorData (the window messages that
// trigger a sign-on), MHub::VxProcData (the controls of the application's
// window) and MHub::VxInputData (the values to type, by control). Each is
// empty at first. Input data are user ids and passwords, held in
// SecureStrings that are zeroed when an entry is removed or the object goes.
#pragma once

#include <string>
#include <vector>

#include "common/wiping/secure_string.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class VxMonitorData : public com::Dual<modalhub::IMHubVxMonitorData> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubVxMonitorData, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Count(com::LONG* pVal) override;
  com::HRESULT get_WindowMessage(com::LONG nIndex, com::LONG* pVal) override;
  com::HRESULT Append(com::LONG WindowMessage) override;
  com::HRESULT RemoveAt(com::LONG nIndex, com::LONG nCount) override;

  virtual ~VxMonitorData() = default;

 private:
  struct Message {
    com::LONG number;
  };
  std::vector<Message> messages_;
};

class VxProcData : public com::Dual<modalhub::IMHubVxProcData> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubVxProcData, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Count(com::LONG* pVal) override;
  com::HRESULT get_ControlID(com::LONG nIndex, com::BSTR* pVal) override;
  com::HRESULT get_ControlType(com::LONG nIndex, com::LONG* pVal) override;
  com::HRESULT get_ControlLabel(com::LONG nIndex, com::BSTR* pVal) override;
  com::HRESULT Append(com::BSTR ControlID, com::LONG ControlType, com::BSTR ControlLabel) override;
  com::HRESULT RemoveAt(com::LONG nIndex, com::LONG nCount) override;

  virtual ~VxProcData() = default;

 private:
  struct Control {
    std::u16string id;
    com::LONG type;
    std::u16string label;
  };
  std::vector<Control> controls_;
};

class VxInputData : public com::Dual<modalhub::IMHubVxInputData> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubVxInputData, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Count(com::LONG* pVal) override;
  com::HRESULT get_ControlID(com::LONG nIndex, com::BSTR* pVal) override;
  com::HRESULT get_ControlData(com::LONG nIndex, com::BSTR* pVal) override;
  com::HRESULT Append(com::BSTR ControlID, com::BSTR ControlData) override;
  com::HRESULT RemoveAt(com::LONG nIndex, com::LONG nCount) override;

  virtual ~VxInputData() = default;

 private:
  struct Input {
    std::u16string id;
    SecureString data;
  };
  std::vector<Input> inputs_;
};

}  // namespace torven::MHub
