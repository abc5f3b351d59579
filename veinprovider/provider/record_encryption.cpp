/*
 * Encrypts a record for the caller in two passes of NvBioFPI_EncryptBIR: the first sets the data
 * length, and the second runs once a buffer of that length is in place.
 */
#include "veinprovider/provider/record_encryption.h"

#include <cstdlib>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {

BioAPI_RETURN EncryptForCaller(const BioAPI_BIR& plain, BioAPI_BIR& encrypted) {
  ClearBir(encrypted);
  encrypted.Header = plain.Header;
  if (const BioAPI_RETURN sized = NvBioFPI_EncryptBIR(&plain, &encrypted); sized != BioAPI_OK) return sized;
  const std::uint32_t length = encrypted.BiometricData.Length;
  // malloc(0) may return null, which would look like a failed allocation, so a length of 0 still
  // asks for one byte.
  encrypted.BiometricData.Data = std::malloc(length == 0 ? 1 : length);
  if (encrypted.BiometricData.Data == nullptr) {
    ClearBir(encrypted);
    return kBspInternalError;
  }
  if (const BioAPI_RETURN result = NvBioFPI_EncryptBIR(&plain, &encrypted); result != BioAPI_OK) {
    WipeBir(encrypted);
    return result;
  }
  return BioAPI_OK;
}

}  // namespace torven::veinprovider
