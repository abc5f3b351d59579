#include "veinprovider/provider/input_records.h"

#include <cstdlib>
#include <new>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {
namespace {

// Decrypts `source` into `target`, which gets a data buffer of the source's
// data length and no security block. The source is read from a copy of its
// record whose security block is left out, so nothing of the caller's is
// written.
BioAPI_RETURN DecryptInto(BioAPI_BIR& target, const BioAPI_BIR& source) {
  ClearBir(target);
  target.Header = source.Header;
  const std::uint32_t length = source.BiometricData.Length;
  target.BiometricData.Data = std::malloc(length == 0 ? 1 : length);
  if (target.BiometricData.Data == nullptr) return kBspInternalError;
  target.BiometricData.Length = length;
  BioAPI_BIR without_security_block = source;
  without_security_block.SecurityBlock = BioAPI_DATA{};
  return NvBioFPI_DecryptBIR(&without_security_block, &target);
}

}  // namespace

BioAPI_RETURN DecryptedInput::Decrypt(const BioAPI_INPUT_BIR* input) {
  passed_ = input;
  if (input == nullptr || input->Form != BioAPI_FULLBIR_INPUT) return BioAPI_OK;
  if (const BioAPI_RETURN result = DecryptInto(copy_.get(), *input->InputBIR.BIR); result != BioAPI_OK) {
    return result;
  }
  input_.Form = BioAPI_FULLBIR_INPUT;
  input_.InputBIR.BIR = &copy_.get();
  passed_ = &input_;
  return BioAPI_OK;
}

DecryptedPopulation::~DecryptedPopulation() {
  for (BioAPI_BIR& member : members_) WipeBir(member);
}

BioAPI_RETURN DecryptedPopulation::Decrypt(const BioAPI_BIR_ARRAY_POPULATION& members) {
  try {
    members_.assign(members.NumberOfMembers, BioAPI_BIR{});
  } catch (const std::bad_alloc&) {
    return kBspInternalError;
  }
  for (std::uint32_t i = 0; i < members.NumberOfMembers; ++i) {
    const BioAPI_RETURN result = DecryptInto(members_[i], members.Members[i]);
    if (result == kBspInternalError) return result;
    if (result != BioAPI_OK) members_[i].Header.Purpose = BioAPI_PURPOSE_VERIFY;
  }
  array_ = BioAPI_BIR_ARRAY_POPULATION{members.NumberOfMembers, members_.data()};
  population_.Type = BioAPI_ARRAY_TYPE;
  population_.BIRs.BIRArray = &array_;
  return BioAPI_OK;
}

}  // namespace torven::veinprovider
