/*
 * Copies BioAPI records into memory of their own and moves them to and from a byte stream. Copying
 * and reading both build a new holder completely and hand it over only at the end, so a failure
 * leaves the caller's old record alone. Writing and reading mirror one another, running their
 * steps through the same helper in the same field order, so a change to one side needs its
 * counterpart on the other.
 */
#include "modalhub/ModalHub/credential/bir_holder.h"

#include <cstring>
#include <new>

#include "modalhub/ModalHub/credential/stream_fields.h"

namespace torven::MHub {

using com::HRESULT;

namespace {

// Runs `steps` in order while they succeed; the first failure is the result.
template <class... Steps>
HRESULT InOrder(Steps&&... steps) {
  // The comma fold runs left to right, and once hr is a failure the later steps are passed over,
  // not called. Without a failure the last step's success code is returned.
  HRESULT hr = com::S_OK;
  ((hr = com::SUCCEEDED(hr) ? steps() : hr), ...);
  return hr;
}

}  // namespace

HRESULT WriteBirHeader(com::IStream* stream, const BioAPI_BIR_HEADER& h) {
  auto field = [stream](auto value) { return [stream, value] { return WriteField(stream, value); }; };
  return InOrder(field(h.HeaderVersion), field(h.Type), field(h.Format.FormatOwner), field(h.Format.FormatType),
                 field(h.Quality), field(h.Purpose), field(h.FactorsMask), field(h.ProductID.ProductOwner),
                 field(h.ProductID.ProductType), field(h.CreationDTG.Date.Year), field(h.CreationDTG.Date.Month),
                 field(h.CreationDTG.Date.Day), field(h.CreationDTG.Time.Hour), field(h.CreationDTG.Time.Minute),
                 field(h.CreationDTG.Time.Second), field(h.Subtype), field(h.ExpirationDate.Year),
                 field(h.ExpirationDate.Month), field(h.ExpirationDate.Day), field(h.SBFormat.SecurityFormatOwner),
                 field(h.SBFormat.SecurityFormatType),
                 [&] { return WriteBytes(stream, h.Index, sizeof h.Index); });
}

HRESULT ReadBirHeader(com::IStream* stream, BioAPI_BIR_HEADER* h) {
  // Fields are filled in place, so a failure midway leaves *h partly read; ReadSerializedBir copes
  // by reading into a new holder that it then drops.
  auto field = [stream](auto* value) { return [stream, value] { return ReadField(stream, value); }; };
  return InOrder(field(&h->HeaderVersion), field(&h->Type), field(&h->Format.FormatOwner),
                 field(&h->Format.FormatType), field(&h->Quality), field(&h->Purpose), field(&h->FactorsMask),
                 field(&h->ProductID.ProductOwner), field(&h->ProductID.ProductType),
                 field(&h->CreationDTG.Date.Year), field(&h->CreationDTG.Date.Month), field(&h->CreationDTG.Date.Day),
                 field(&h->CreationDTG.Time.Hour), field(&h->CreationDTG.Time.Minute),
                 field(&h->CreationDTG.Time.Second), field(&h->Subtype), field(&h->ExpirationDate.Year),
                 field(&h->ExpirationDate.Month), field(&h->ExpirationDate.Day),
                 field(&h->SBFormat.SecurityFormatOwner), field(&h->SBFormat.SecurityFormatType),
                 [&] { return ReadBytes(stream, h->Index, sizeof h->Index); });
}

HRESULT BirHolder::Copy(const BioAPI_BIR& bir, std::unique_ptr<BirHolder>* holder) {
  std::unique_ptr<BirHolder> copy(new (std::nothrow) BirHolder);
  if (copy == nullptr) return com::E_OUTOFMEMORY;
  // Only the header is taken over as it stands: the Data pointers in `bir` refer to the caller's
  // memory, so Fill sets the copy's own.
  copy->bir_.Header = bir.Header;
  if (!copy->Fill(copy->data_, copy->bir_.BiometricData, bir.BiometricData.Data, bir.BiometricData.Length) ||
      !copy->Fill(copy->security_block_, copy->bir_.SecurityBlock, bir.SecurityBlock.Data, bir.SecurityBlock.Length)) {
    return com::E_OUTOFMEMORY;
  }
  *holder = std::move(copy);
  return com::S_OK;
}

HRESULT BirHolder::ReadSerializedBir(com::IStream* stream, std::unique_ptr<BirHolder>* holder) {
  std::unique_ptr<BirHolder> read(new (std::nothrow) BirHolder);
  if (read == nullptr) return com::E_OUTOFMEMORY;
  std::uint32_t length = 0;
  const HRESULT hr = InOrder([&] { return ReadField(stream, &length); },
                             [&] { return ReadBirHeader(stream, &read->bir_.Header); },
                             [&] { return read->ReadBlock(stream, read->data_, read->bir_.BiometricData); },
                             [&] { return read->ReadBlock(stream, read->security_block_, read->bir_.SecurityBlock); });
  if (com::FAILED(hr)) return hr;
  // L was read first but can be checked only now that D and S are known. The sum is made in 64
  // bits: in 32 bits, D and S of 0x80000000 each would wrap round to 56 and agree with an L of 56.
  const std::uint64_t expected = std::uint64_t{kSerializedBirFixedBytes} + read->bir_.BiometricData.Length +
                                 read->bir_.SecurityBlock.Length;
  if (length != expected) return com::kHresultInvalidData;
  *holder = std::move(read);
  return com::S_OK;
}

HRESULT BirHolder::WriteSerializedBir(com::IStream* stream) const {
  const std::uint32_t data_length = bir_.BiometricData.Length;
  const std::uint32_t security_length = bir_.SecurityBlock.Length;
  // L leaves out its own four bytes: 48 of header and two lengths of 4 make the 56, so D = 100 and
  // S = 20 give L = 176 in a record of 180 bytes.
  return InOrder([&] { return WriteField(stream, kSerializedBirFixedBytes + data_length + security_length); },
                 [&] { return WriteBirHeader(stream, bir_.Header); },
                 [&] { return WriteField(stream, data_length); },
                 [&] { return data_length > 0 ? WriteBytes(stream, data_.GetData(), data_length) : com::S_OK; },
                 [&] { return WriteField(stream, security_length); },
                 [&] {
                   return security_length > 0 ? WriteBytes(stream, security_block_.GetData(), security_length)
                                              : com::S_OK;
                 });
}

bool BirHolder::Fill(SecureArray& array, BioAPI_DATA& block, const void* bytes, std::uint32_t size) {
  // A null pointer counts as an empty block whatever size came with it, and the length is then
  // recorded as 0.
  if (size == 0 || bytes == nullptr) {
    array.RemoveAll();
    block = BioAPI_DATA{0, nullptr};
    return true;
  }
  if (!array.SetCount(size)) return false;
  std::memcpy(array.GetData(), bytes, size);
  block = BioAPI_DATA{size, array.GetData()};
  return true;
}

HRESULT BirHolder::ReadBlock(com::IStream* stream, SecureArray& array, BioAPI_DATA& block) {
  std::uint32_t size = 0;
  std::uint64_t left = 0;
  HRESULT hr = InOrder([&] { return ReadField(stream, &size); }, [&] { return RemainingBytes(stream, &left); });
  if (com::FAILED(hr)) return hr;
  // `left` is taken after the length field, so it counts what can still follow. A size of 10 with
  // 6 bytes left stops here, before memory is taken for a length the stream merely claims.
  if (size > left) return com::kHresultHandleEof;
  if (size == 0) return com::S_OK;  // a new holder's blocks are empty
  if (!array.SetCount(size)) return com::E_OUTOFMEMORY;
  hr = ReadBytes(stream, array.GetData(), size);
  if (com::SUCCEEDED(hr)) block = BioAPI_DATA{size, array.GetData()};
  return hr;
}

}  // namespace torven::MHub
