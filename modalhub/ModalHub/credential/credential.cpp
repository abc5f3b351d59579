/*
 * Holds an ID, a type GUID and a biometric record, and exchanges them in three byte forms: the
 * record alone as the body, type and record as packed data, and all three through a stream. The
 * record's layout is left to BirHolder and the array handling to the byte array helpers. Construct
 * must succeed first, as the methods that touch the record do so without a null check.
 */
#include "modalhub/ModalHub/credential/credential.h"

#include <new>

#include "common/bstr_property/bstr_property.h"
#include "common/guid_text/guid_text.h"
#include "modalhub/ModalHub/credential/byte_array.h"
#include "modalhub/ModalHub/credential/stream_fields.h"
#include "modalhub/ModalHub/values/value_property.h"

namespace torven::MHub {

using com::HRESULT;

HRESULT Credential::Construct() {
  record_.reset(new (std::nothrow) BirHolder);
  return record_ != nullptr ? com::S_OK : com::E_OUTOFMEMORY;
}

HRESULT Credential::get_ID(com::LONGLONG* pVal) { return GetValue(id_, pVal); }
HRESULT Credential::put_ID(com::LONGLONG newVal) { return PutValue(id_, newVal); }

HRESULT Credential::get_Type(com::BSTR* pVal) { return GetBstrProperty(GuidToString(type_), pVal); }

HRESULT Credential::put_Type(com::BSTR newVal) {
  // Parsed into a local first, so text that is no GUID leaves the old type in place.
  com::GUID parsed;
  const HRESULT hr = GuidFromString(newVal, &parsed);
  if (com::SUCCEEDED(hr)) type_ = parsed;
  return hr;
}

// The purpose has no field of its own: it lives in the record's header, so replacing the record
// replaces it too.
HRESULT Credential::get_Purpose(com::BYTE* pVal) { return GetValue(record_->header().Purpose, pVal); }
HRESULT Credential::put_Purpose(com::BYTE newVal) { return PutValue(record_->header().Purpose, newVal); }

HRESULT Credential::get_Body(com::VARIANT* pVal) {
  return WriteByteArray([this](com::IStream* stream) { return record_->WriteSerializedBir(stream); }, pVal,
                        record_->SerializedSize());
}

HRESULT Credential::put_Body(com::VARIANT newVal) {
  // record_ is set only once the whole record was read, so a bad body keeps the old one; ID and
  // type stay as they are either way.
  return ReadByteArray(newVal, [this](com::IStream* stream) { return BirHolder::ReadSerializedBir(stream, &record_); });
}

HRESULT Credential::Serialize(com::IStream* pStream) {
  if (pStream == nullptr) return com::E_POINTER;
  HRESULT hr = WriteField(pStream, id_);
  if (com::SUCCEEDED(hr)) hr = WriteGuid(pStream, type_);
  return com::SUCCEEDED(hr) ? record_->WriteSerializedBir(pStream) : hr;
}

HRESULT Credential::Deserialize(com::IStream* pStream) {
  if (pStream == nullptr) return com::E_POINTER;
  com::LONGLONG id = 0;
  com::GUID type;
  std::unique_ptr<BirHolder> record;
  HRESULT hr = ReadField(pStream, &id);
  if (com::SUCCEEDED(hr)) hr = ReadGuid(pStream, &type);
  if (com::SUCCEEDED(hr)) hr = BirHolder::ReadSerializedBir(pStream, &record);
  if (com::FAILED(hr)) return hr;
  // Nothing is assigned until all three parts were read, so a stream that breaks off leaves the
  // credential unchanged.
  id_ = id;
  type_ = type;
  record_ = std::move(record);
  return com::S_OK;
}

HRESULT Credential::GetPackedData(com::VARIANT* pVal) {
  return WriteByteArray(
      [this](com::IStream* stream) {
        // The ID is not part of the packed form; PutPackedData therefore leaves id_ as it was.
        const auto packed_type = PackGuid(type_);
        const HRESULT hr = WriteBytes(stream, packed_type.data(), packed_type.size());
        return com::SUCCEEDED(hr) ? record_->WriteSerializedBir(stream) : hr;
      },
      pVal);
}

HRESULT Credential::PutPackedData(com::VARIANT varVal) {
  return ReadByteArray(varVal, [this](com::IStream* stream) {
    std::array<std::uint8_t, 16> packed_type{};
    std::unique_ptr<BirHolder> record;
    HRESULT hr = ReadBytes(stream, packed_type.data(), packed_type.size());
    if (com::SUCCEEDED(hr)) hr = BirHolder::ReadSerializedBir(stream, &record);
    if (com::FAILED(hr)) return hr;
    type_ = UnpackGuid(packed_type);
    record_ = std::move(record);
    return com::S_OK;
  });
}

}  // namespace torven::MHub
