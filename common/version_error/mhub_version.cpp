/*
 * Builds a version object in one call and then serves its four values to COM callers. Create fills
 * the object through the setters, the two texts first and then the numbers, and hands it out only
 * when each step has succeeded. The getters read back the same fields.
 */
#include "common/version_error/mhub_version.h"

#include "common/bstr_property/bstr_property.h"
#include "common/guid_text/guid_text.h"
#include "common/version_error/assign_text.h"
#include "common/version_error/registered_prog_id.h"

namespace torven::MHub {

using com::HRESULT;


HRESULT Version::Create(const com::CLSID& clsid, com::ULONG major, com::ULONG minor,
                        modalhub::IMHubVersion** version) {
  if (version == nullptr) return com::E_POINTER;
  com::ComPtr<modalhub::IMHubVersion> made;
  HRESULT hr = com::ComObject<Version>::Create(&made);
  if (com::FAILED(hr)) return hr;
  // The setters are called through the concrete class, while `made` keeps the reference.
  auto* object = static_cast<Version*>(made.get());
  hr = object->SetName(RegisteredProgId(clsid));
  if (com::SUCCEEDED(hr)) hr = object->SetGUID(GuidToString(clsid));
  if (com::SUCCEEDED(hr)) hr = object->SetMajor(major);
  if (com::SUCCEEDED(hr)) hr = object->SetMinor(minor);
  // Leaving here lets `made` release the half-filled object, and *version is not written; on
  // success Detach moves the reference out without releasing it.
  if (com::FAILED(hr)) return hr;
  *version = made.Detach();
  return com::S_OK;
}

HRESULT Version::get_Name(com::BSTR* value) { return GetBstrProperty(name_, value); }
HRESULT Version::get_GUID(com::BSTR* value) { return GetBstrProperty(guid_, value); }

HRESULT Version::get_Major(com::ULONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = major_;
  return com::S_OK;
}

HRESULT Version::get_Minor(com::ULONG* value) {
  if (value == nullptr) return com::E_POINTER;
  *value = minor_;
  return com::S_OK;
}

HRESULT Version::SetName(std::u16string_view name) { return AssignText(name_, name); }

HRESULT Version::SetGUID(std::u16string_view guid) { return AssignText(guid_, guid); }

HRESULT Version::SetMajor(com::ULONG major) {
  major_ = major;
  return com::S_OK;
}

HRESULT Version::SetMinor(com::ULONG minor) {
  minor_ = minor;
  return com::S_OK;
}

}  // namespace torven::MHub
