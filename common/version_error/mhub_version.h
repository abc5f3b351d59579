// MHub::Version: what a provider answers to GetVersion. Made in-process
// (no class factory), its fields set once at creation.
#pragma once

#include <string>
#include <string_view>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/object.h"

namespace torven::MHub {

class Version : public com::Dual<modalhub::IMHubVersion> {
 public:
  // A new version object with one reference in *version: Name is the ProgID
  // registered for `clsid` (empty when none), GUID its braced upper-case
  // text, and the numbers as given. E_POINTER for a null `version`,
  // E_OUTOFMEMORY, or a failing setter's HRESULT (the object is then gone).
  static com::HRESULT Create(const com::CLSID& clsid, com::ULONG major, com::ULONG minor,
                             modalhub::IMHubVersion** version);

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubVersion, com::IDispatch>(this, iid);
  }

  com::HRESULT get_Name(com::BSTR* value) override;
  com::HRESULT get_GUID(com::BSTR* value) override;
  com::HRESULT get_Major(com::ULONG* value) override;
  com::HRESULT get_Minor(com::ULONG* value) override;

  // Used only while the object is made.
  virtual com::HRESULT SetName(std::u16string_view name);
  virtual com::HRESULT SetGUID(std::u16string_view guid);
  virtual com::HRESULT SetMajor(com::ULONG major);
  virtual com::HRESULT SetMinor(com::ULONG minor);

  virtual ~Version() = default;

 private:
  std::u16string name_;
  std::u16string guid_;
  com::ULONG major_ = 0;
  com::ULONG minor_ = 0;
};

}  // namespace torven::MHub
