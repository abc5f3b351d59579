// The device adapter's members that take samples and compare them: records
// leave the adapter as finger-template credentials whose Body is the
// serialized record and come back the same way.
#include <cstring>
#include <vector>

#include "bioapi/uuid_text.h"
#include "common/evaluation/evaluation_code.h"
#include "modalhub/ModalHub/credential/byte_array.h"
#include "modalhub/ModalHub/values/value_property.h"
#include "modalhub/VeinModality/adapter/q410_device_adapter.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace torven::vein {

using com::E_FAIL;
using com::E_NOINTERFACE;
using com::E_POINTER;
using com::FAILED;
using com::S_OK;
using MHub::BirHolder;

namespace {

// These numbers are cast straight to BioAPI_BIR_PURPOSE, so they must stay equal to the
// framework's purposes.
constexpr LONG kPurposeVerify = 1;
constexpr LONG kPurposeIdentify = 2;
constexpr LONG kPurposeEnroll = 3;
constexpr LONG kPurposeEnrollForIdentification = 5;
constexpr int32_t kClearnessMatchLevel = 0;  // maps to the middle threshold

// The credential type text: the BSP UUID's bytes in order, upper case
// ({E41A9357-67DF-44D5-80E3-64935D21B642} for the finger-vein BSP).
std::u16string CredentialType(const BioAPI_UUID& bsp) {
  // The text holds only hex digits, hyphens and braces, so widening it one character at a time is
  // exact.
  const std::string text = bioapi::UuidToText(bsp, bioapi::LetterCase::kUpper);
  return std::u16string(text.begin(), text.end());
}

// A range test, so 4 counts as an enrolment although it has no constant here; 1 and 2 are plain
// captures.
bool IsEnrollPurpose(LONG purpose) { return purpose >= kPurposeEnroll && purpose <= kPurposeEnrollForIdentification; }

// The population's item `index` as a credential: E_NOINTERFACE when it is none.
HRESULT PopulationItem(IMHubDispatchCollection* population, LONG index, com::ComPtr<IMHubCredential>* credential) {
  com::Variant item;
  HRESULT hr = population->get_Item(index, item.Receive());
  if (FAILED(hr)) return hr;
  com::Variant unknown;
  // Converting to VT_UNKNOWN accepts items stored as IDispatch as well as IUnknown. The null test
  // is separate because an empty object reference can convert without error.
  if (FAILED(com::VariantChangeType(unknown.get(), item.get(), 0, com::VT_UNKNOWN)) || unknown->punkVal == nullptr) {
    return E_NOINTERFACE;
  }
  return unknown->punkVal->QueryInterface(IMHubCredential::kIid, credential->ReceiveVoid());
}

}  // namespace

// A failure is already in the error list when this returns, so callers pass the result on without
// Report.
HRESULT CQ410DeviceAdapter::NewCredential(com::ComPtr<IMHubCredential>* credential) {
  const HRESULT hr = MHub::CreateByClsid(modalhub::CLSID_MHubFingerTemplate, credential);
  return FAILED(hr) ? Report(hr) : hr;
}

// Each step runs only if those before it succeeded, and the one Report at the end records
// whichever failed. The Type comes from the BSP the core has chosen now, not from the record.
HRESULT CQ410DeviceAdapter::FillCredential(IMHubCredential* credential, const BioAPI_BIR& bir) {
  std::unique_ptr<BirHolder> record;
  // The framework's record is only lent by UseBir, so the serialization works from a copy of it.
  HRESULT hr = BirHolder::Copy(bir, &record);
  com::Variant body;
  if (!FAILED(hr)) {
    hr = MHub::WriteByteArray([&record](com::IStream* stream) { return record->WriteSerializedBir(stream); },
                              body.get(), record->SerializedSize());
  }
  if (!FAILED(hr)) hr = credential->put_Body(*body.get());
  if (!FAILED(hr)) hr = credential->put_Type(com::Bstr(CredentialType(core_.bsp_uuid())).get());
  return FAILED(hr) ? Report(hr) : hr;
}

// On success `record` owns the rebuilt record. A failure is already reported, so callers return it
// as it is.
HRESULT CQ410DeviceAdapter::ReadCredential(IMHubCredential* credential, std::unique_ptr<BirHolder>* record) {
  com::Variant body;
  HRESULT hr = credential->get_Body(body.Receive());
  if (!FAILED(hr)) {
    hr = MHub::ReadByteArray(*body.get(),
                             [record](com::IStream* stream) { return BirHolder::ReadSerializedBir(stream, record); });
  }
  return FAILED(hr) ? Report(hr) : hr;
}

// The credential is made before the finger is asked for, so a failure to create it costs the user
// no capture. `*out` is written only on success.
HRESULT CQ410DeviceAdapter::TakeSample(LONG purpose, IMHubCredential** out) {
  com::ComPtr<IMHubCredential> credential;
  HRESULT hr = NewCredential(&credential);
  if (FAILED(hr)) return hr;
  BioAPI_BIR_HANDLE sample = 0;
  if (IsEnrollPurpose(purpose)) {
    EnrolledTemplates made;
    hr = core_.EnrollWithDialog(dialog_, static_cast<BioAPI_BIR_PURPOSE>(purpose), made);
    sample = made.first;
  } else {
    hr = core_.CaptureAndProcess(static_cast<BioAPI_BIR_PURPOSE>(purpose), sample);
  }
  // This must not be a FAILED test: a cancel arrives as S_FALSE with no sample to read. It goes
  // back to the caller with the output still null.
  if (hr != S_OK) return hr;
  // UseBir gives the sample's handle back, so no release follows here.
  hr = core_.UseBir(sample, [&](const BioAPI_BIR& bir) { return FillCredential(credential.get(), bir); });
  if (FAILED(hr)) return hr;
  *out = credential.Detach();
  return S_OK;
}

HRESULT CQ410DeviceAdapter::GetCredential(LONG Purpose, IMHubCredential** ppCredential) {
  if (ppCredential == nullptr) return Report(E_POINTER);
  *ppCredential = nullptr;
  // Purposes 1 to 5 pass; 0 or 6, for example, is recorded as E_FAIL before any device work.
  if (Purpose < kPurposeVerify || Purpose > kPurposeEnrollForIdentification) return Report(E_FAIL);
  return TakeSample(Purpose, ppCredential);
}

HRESULT CQ410DeviceAdapter::GetCredentialEx(LONG lPurposeEnroll, LONG lPurposeAuth,
                                            IMHubCredential** ppCredentialEnroll, IMHubCredential** ppCredentialAuth) {
  if (ppCredentialEnroll == nullptr || ppCredentialAuth == nullptr) return Report(E_POINTER);
  *ppCredentialEnroll = nullptr;
  *ppCredentialAuth = nullptr;
  // Tested before the purposes, because this BSP takes the copying path; there GetCredential
  // checks the enrolment purpose.
  if (std::memcmp(core_.bsp_uuid(), kVeinBspX86Uuid, sizeof(BioAPI_UUID)) == 0) {
    return CopyEnrollmentPair(lPurposeEnroll, lPurposeAuth, ppCredentialEnroll, ppCredentialAuth);
  }
  // Enrolment 3 with authentication 2 passes; 3 with 4, or 2 with 1, is refused.
  if (!IsEnrollPurpose(lPurposeEnroll) || (lPurposeAuth != kPurposeVerify && lPurposeAuth != kPurposeIdentify)) {
    return Report(E_FAIL);
  }
  return EnrollPair(lPurposeEnroll, lPurposeAuth, ppCredentialEnroll, ppCredentialAuth);
}

// The user enrols once, and the second credential gets the same Body and Type but its own Purpose.
// Both outputs stay null until both credentials are complete.
HRESULT CQ410DeviceAdapter::CopyEnrollmentPair(LONG purpose_enroll, LONG purpose_auth, IMHubCredential** enroll,
                                               IMHubCredential** auth) {
  com::ComPtr<IMHubCredential> first;
  HRESULT hr = GetCredential(purpose_enroll, first.Receive());
  // On a cancel the result is S_FALSE and `first` is empty, so going on would call get_Body
  // through a null pointer.
  if (hr != S_OK) return hr;
  com::ComPtr<IMHubCredential> second;
  // Created directly rather than through NewCredential, which reports for itself; the single
  // Report below would then list the failure twice.
  hr = MHub::CreateByClsid(modalhub::CLSID_MHubFingerTemplate, &second);
  com::Variant body;
  if (!FAILED(hr)) hr = first->get_Body(body.Receive());
  if (!FAILED(hr)) hr = second->put_Body(*body.get());
  if (!FAILED(hr)) hr = second->put_Type(com::Bstr(CredentialType(core_.bsp_uuid())).get());
  if (!FAILED(hr)) hr = second->put_Purpose(static_cast<com::BYTE>(purpose_auth & 0xFF));
  if (FAILED(hr)) return Report(hr);
  *enroll = first.Detach();
  *auth = second.Detach();
  return S_OK;
}

// Both credentials exist before the dialog opens, so a failed creation wastes no enrolment. The
// outputs are handed over together, so a caller never receives half a pair.
HRESULT CQ410DeviceAdapter::EnrollPair(LONG purpose_enroll, LONG purpose_auth, IMHubCredential** enroll,
                                       IMHubCredential** auth) {
  com::ComPtr<IMHubCredential> first;
  com::ComPtr<IMHubCredential> second;
  HRESULT hr = NewCredential(&first);
  if (!FAILED(hr)) hr = NewCredential(&second);
  if (FAILED(hr)) return hr;
  EnrolledTemplates made;
  hr = core_.EnrollPairWithDialog(dialog_, static_cast<BioAPI_BIR_PURPOSE>(purpose_enroll),
                                  static_cast<BioAPI_BIR_PURPOSE>(purpose_auth), made);
  if (hr != S_OK) return hr;
  // Both records are read before either credential is filled; whatever
  // fails, both handles are given back.
  hr = core_.UseBir(made.first, [&](const BioAPI_BIR& enrolled) {
    // The calls are nested because a record is valid only inside its own UseBir; here both are
    // open at once.
    return core_.UseBir(made.second, [&](const BioAPI_BIR& authenticating) {
      HRESULT filled = FillCredential(first.get(), enrolled);
      if (!FAILED(filled)) filled = FillCredential(second.get(), authenticating);
      return filled;
    });
  });
  // If the first record cannot be read, the inner UseBir never runs and the second handle would
  // otherwise still be held.
  core_.FreeBir(made.second);
  if (FAILED(hr)) return hr;
  *enroll = first.Detach();
  *auth = second.Detach();
  return S_OK;
}

// Rebuilds both records from their credentials and leaves the comparison to the core. S_OK with
// VARIANT_FALSE means the templates were compared and differ.
HRESULT CQ410DeviceAdapter::VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential,
                                        LONG matchLevel, VARIANT_BOOL* matched) {
  if (referencedCredential == nullptr || storedCredential == nullptr || matched == nullptr) return Report(E_POINTER);
  *matched = com::VARIANT_FALSE;
  // The core is given references to records inside these holders, so both must live until its
  // VerifyMatch returns.
  std::unique_ptr<BirHolder> referenced;
  std::unique_ptr<BirHolder> stored;
  HRESULT hr = ReadCredential(referencedCredential, &referenced);
  if (!FAILED(hr)) hr = ReadCredential(storedCredential, &stored);
  if (FAILED(hr)) return hr;
  bool result = false;
  hr = core_.VerifyMatch(referenced->bir(), stored->bir(), matchLevel, result);
  if (hr == S_OK && result) *matched = com::VARIANT_TRUE;
  return hr;
}

// Unpacks the population into an array for the core, then turns the indexes it returns back into
// credentials. When nothing matches, the caller gets S_OK and an empty collection.
HRESULT CQ410DeviceAdapter::IdentifyMatch(IMHubCredential* referencedCredential, IMHubDispatchCollection* population,
                                          LONG /*identityType*/, LONG maxCandidates,
                                          IMHubDispatchCollection** candidates) {
  if (referencedCredential == nullptr || population == nullptr || candidates == nullptr) return Report(E_POINTER);
  *candidates = nullptr;
  com::ComPtr<IMHubDispatchCollection> found;
  HRESULT hr = MHub::CreateByClsid(modalhub::CLSID_MHubDispatchCollection, &found);
  if (FAILED(hr)) return Report(hr);
  std::unique_ptr<BirHolder> referenced;
  hr = ReadCredential(referencedCredential, &referenced);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = population->get_Count(&count);
  if (FAILED(hr)) return Report(hr);
  std::vector<com::ComPtr<IMHubCredential>> members;
  // `birs` holds plain struct copies whose data pointers still lead to memory kept by the holders
  // in `records`, so `records` must outlive the match. Moving a unique_ptr leaves its holder where
  // it is, so those pointers stay good.
  std::vector<std::unique_ptr<BirHolder>> records;
  std::vector<BioAPI_BIR> birs;
  // The collection counts from 1 and the vectors from 0: item 3 is stored at members[2]. One
  // unreadable item ends the whole call; skipping it would shift every later index.
  for (LONG index = 1; index <= count; ++index) {
    com::ComPtr<IMHubCredential> member;
    hr = PopulationItem(population, index, &member);
    // PopulationItem does not record its failures, so this one is reported; ReadCredential's below
    // already are.
    if (FAILED(hr)) return Report(hr);
    std::unique_ptr<BirHolder> record;
    hr = ReadCredential(member.get(), &record);
    if (FAILED(hr)) return hr;
    birs.push_back(record->bir());
    records.push_back(std::move(record));
    members.push_back(std::move(member));
  }
  std::vector<uint32_t> indexes;
  hr = core_.IdentifyMatch(referenced->bir(), birs, maxCandidates, indexes);
  if (hr != S_OK) return hr;
  for (const uint32_t index : indexes) {
    // The result holds the population's own credential objects, not copies. An index of 2 from the
    // core adds members[2], the population's item 3.
    hr = found->AddItem(members[index].get());
    if (FAILED(hr)) return Report(hr);
  }
  *candidates = found.Detach();
  return S_OK;
}

// Measures a template by matching it against a copy of itself with evaluation switched on; the
// figure comes from the evaluation code, not from the match verdict.
HRESULT CQ410DeviceAdapter::EvaluateTemplate(IMHubCredential* credential, LONG* clearness) {
  if (credential == nullptr || clearness == nullptr) return E_POINTER;
  com::ComPtr<IMHubCredential> copy;
  HRESULT hr = NewCredential(&copy);
  if (FAILED(hr)) return hr;
  com::Variant body;
  com::Bstr type;
  hr = credential->get_Body(body.Receive());
  if (!FAILED(hr)) hr = copy->put_Body(*body.get());
  if (!FAILED(hr)) hr = credential->get_Type(type.Receive());
  if (!FAILED(hr)) hr = copy->put_Type(type.get());
  // Only the copy is marked for verification; the caller's credential keeps its own purpose.
  if (!FAILED(hr)) hr = copy->put_Purpose(static_cast<com::BYTE>(kPurposeVerify));
  if (FAILED(hr)) return Report(hr);
  // The switch belongs to the whole adapter, so the caller's setting is saved and put back. No
  // return may be placed between the two set calls, or evaluation would stay on for later matches.
  const int32_t before = core_.evaluation_switch();
  core_.set_evaluation_switch(1);
  VARIANT_BOOL matched = com::VARIANT_FALSE;
  // `matched` is passed only because VerifyMatch demands an output; its value is not read.
  hr = VerifyMatch(copy.get(), credential, kClearnessMatchLevel, &matched);
  core_.set_evaluation_switch(before);
  if (FAILED(hr)) AddError(hr);
  // After a failed match this is the code of an earlier operation.
  *clearness = FirstEvaluationField(core_.evaluation_code());
  return hr;
}

}  // namespace torven::vein
