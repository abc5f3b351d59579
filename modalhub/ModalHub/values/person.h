// MHub::Person (ModalHub.Person): the person behind a match. It stores what
// it is given and checks nothing; a new person is 0, 0 and empty texts.
#pragma once

#include <string>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class Person : public com::Dual<modalhub::IMHubPerson> {
 public:
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubPerson, com::IDispatch>(this, iid);
  }

  com::HRESULT get_PersonID(com::LONGLONG* pVal) override;
  com::HRESULT put_PersonID(com::LONGLONG newVal) override;
  com::HRESULT get_Name(com::BSTR* pVal) override;
  com::HRESULT put_Name(com::BSTR newVal) override;
  com::HRESULT get_SecurityLevel(com::LONG* pVal) override;
  com::HRESULT put_SecurityLevel(com::LONG newVal) override;
  com::HRESULT get_Comment(com::BSTR* pVal) override;
  com::HRESULT put_Comment(com::BSTR newVal) override;

  virtual ~Person() = default;

 private:
  com::LONGLONG person_id_ = 0;
  com::LONG security_level_ = 0;
  std::u16string name_;
  std::u16string comment_;
};

}  // namespace torven::MHub
