// The exports of NvCryptoBridge.dll: each runs its work in the export frame
// of its family (wrapper_process.h); see nvcryptobridge.h for parameters
// and ownership. The exports whose work is not in this library yet answer
// "function not supported" with the wrapper's origin bit.
#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/record_crypto.h"
#include "bioframework/cryptobridge/restriction.h"
#include "bioframework/cryptobridge/secret_key.h"
#include "bioframework/cryptobridge/wrapper_process.h"

using namespace torven::cryptobridge;

namespace {

BioAPI_RETURN AdministrationNotAvailable() {
  return TheWrapperProcess().Administer([](CAppContext&) { return kNotAvailable; });
}

BioAPI_RETURN ProviderNotAvailable() {
  return TheWrapperProcess().Provide([](CAppContext&) { return kNotAvailable; });
}

}  // namespace

extern "C" {

BioAPI_RETURN NvBioSPI_InitSecretKey(const char* AppName, uint32_t AlgId, const char* SecretKey,
                                     const char* AdminText) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return InitSecretKey(context, AppName, AlgId, SecretKey, AdminText); });
}

BioAPI_RETURN NvBioSPI_RestrictBSPFunction(const char* AppName, uint32_t Mode, uint32_t Operations,
                                           const char* AdminText) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return RestrictBspFunction(context, AppName, Mode, Operations, AdminText); });
}

BioAPI_RETURN NvBioSPI_InitVerifyParameter(const char*, BioAPI_FMR, int32_t, int32_t, uint8_t,
                                           NvBioSPI_CHALLENGE_PARAM, const char*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_InitIdentifyParameter(const char*, BioAPI_FMR, int32_t, int32_t, uint8_t,
                                             NvBioSPI_CHALLENGE_PARAM, const char*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_DeleteParameter(const char* AppName) {
  return TheWrapperProcess().Administer([&](CAppContext& context) { return DeleteParameter(context, AppName); });
}

BioAPI_RETURN NvBioSPI_SetEndUserParameter(const char*, const CERT_ISSUER_SERIAL_NUMBER*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_VerifyBSP(const BioAPI_UUID*, const char*) { return AdministrationNotAvailable(); }

BioAPI_RETURN NvBioSPI_VerifyChallenge(const char*, NvBioSPI_VERIFY_CHALLENGE_RESULT*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_IdentifyChallenge(const char*, NvBioSPI_IDENTIFY_CHALLENGE_RESULT*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_InitCerfificate(const char*, const CERT_ISSUER_SERIAL_NUMBER*, const char*) {
  return AdministrationNotAvailable();
}

BioAPI_RETURN NvBioSPI_VerifyReferenceBIR(const BioAPI_BIR*) { return AdministrationNotAvailable(); }

BioAPI_RETURN NvBioSPI_DigitalSignBIR(const BioAPI_BIR*, BioAPI_BIR*) { return AdministrationNotAvailable(); }

BioAPI_RETURN NvBioFPI_EncryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return TheWrapperProcess().Provide([&](CAppContext& host) { return EncryptBir(host, Input, Output); });
}

BioAPI_RETURN NvBioFPI_DecryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return TheWrapperProcess().Provide([&](CAppContext& host) { return DecryptBir(host, Input, Output); });
}

BioAPI_RETURN NvBioFPI_VerifySecurityStatas(const BioAPI_BIR*, BioAPI_FMR, BioAPI_FMR*, uint8_t*) {
  return ProviderNotAvailable();
}

BioAPI_RETURN NvBioFPI_UpdateVerifyStatus(uint8_t, const BioAPI_BIR*, BioAPI_FMR, BioAPI_QUALITY) {
  return ProviderNotAvailable();
}

BioAPI_RETURN NvBioFPI_CheckMode(uint32_t Operation) {
  return TheWrapperProcess().Provide([&](CAppContext& host) { return CheckMode(host, Operation); });
}

BioAPI_RETURN NvBioFPI_IdentifySecurityStatas(const void*, BioAPI_FMR, BioAPI_FMR*, uint8_t*) {
  return ProviderNotAvailable();
}

BioAPI_RETURN NvBioFPI_UpdateIdentifyStatus(const uint32_t*, BioAPI_CANDIDATE**, BioAPI_QUALITY) {
  return ProviderNotAvailable();
}

}  // extern "C"
