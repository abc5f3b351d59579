// The exports of NvCryptoBridge.dll: each runs its work in the export frame
// of its family (wrapper_process.h); see nvcryptobridge.h for parameters
// and ownership.
#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/match_challenges.h"
#include "bioframework/cryptobridge/match_parameters.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "bioframework/cryptobridge/provider_file.h"
#include "bioframework/cryptobridge/record_crypto.h"
#include "bioframework/cryptobridge/record_signing.h"
#include "bioframework/cryptobridge/restriction.h"
#include "bioframework/cryptobridge/secret_key.h"
#include "bioframework/cryptobridge/security_status.h"
#include "bioframework/cryptobridge/wrapper_process.h"

using namespace torven::cryptobridge;

extern "C" {

// An extern "C" name carries no parameter types, so a changed parameter list would still link with
// callers built for the old one. The arguments go to InitSecretKey as given, with no check at this
// level. The application named here stays with the administration context for later calls that
// name none.
BioAPI_RETURN NvBioSPI_InitSecretKey(const char* AppName, uint32_t AlgId, const char* SecretKey,
                                     const char* AdminText) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return InitSecretKey(context, AppName, AlgId, SecretKey, AdminText); });
}

// Sets the restriction for the application in AppName, while NvBioFPI_CheckMode asks on behalf of
// the host program.
BioAPI_RETURN NvBioSPI_RestrictBSPFunction(const char* AppName, uint32_t Mode, uint32_t Operations,
                                           const char* AdminText) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return RestrictBspFunction(context, AppName, Mode, Operations, AdminText); });
}

// Shares InitMatchParameter with NvBioSPI_InitIdentifyParameter and differs from it in the kind
// passed, so a change to the parameters belongs in both.
BioAPI_RETURN NvBioSPI_InitVerifyParameter(const char* AppName, BioAPI_FMR MaxFMR, int32_t FailureLimit,
                                           int32_t LockMinutes, uint8_t DiscloseFMR,
                                           NvBioSPI_CHALLENGE_PARAM Challenge, const char* AdminText) {
  return TheWrapperProcess().Administer([&](CAppContext& context) {
    return InitMatchParameter(context, kVerifyKind, AppName, MaxFMR, FailureLimit, LockMinutes, DiscloseFMR,
                              Challenge, AdminText);
  });
}

BioAPI_RETURN NvBioSPI_InitIdentifyParameter(const char* AppName, BioAPI_FMR MaxFMR, int32_t FailureLimit,
                                             int32_t LockMinutes, uint8_t DiscloseFMR,
                                             NvBioSPI_CHALLENGE_PARAM Challenge, const char* AdminText) {
  return TheWrapperProcess().Administer([&](CAppContext& context) {
    // The kind is all that separates this call from the verification one; the other arguments have
    // the same types and order, so a wrong kind is easy to miss.
    return InitMatchParameter(context, kIdentifyKind, AppName, MaxFMR, FailureLimit, LockMinutes, DiscloseFMR,
                              Challenge, AdminText);
  });
}

BioAPI_RETURN NvBioSPI_DeleteParameter(const char* AppName) {
  return TheWrapperProcess().Administer([&](CAppContext& context) { return DeleteParameter(context, AppName); });
}

BioAPI_RETURN NvBioSPI_SetEndUserParameter(const char* AppName, const CERT_ISSUER_SERIAL_NUMBER* Certificate) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return SetEndUserParameter(context, AppName, Certificate); });
}

BioAPI_RETURN NvBioSPI_VerifyBSP(const BioAPI_UUID* BSPUuid, const char* Digest) {
  // The context stays unnamed because the work does not use it. The call still goes through
  // Administer for the export frame, which keeps exceptions inside the library and answers with an
  // error when the administration context could not be made.
  return TheWrapperProcess().Administer([&](CAppContext&) { return VerifyProviderFile(BSPUuid, Digest); });
}

// Takes no application name: the work gets the administration context as the last naming call left
// it, so the order of calls decides which application is meant.
BioAPI_RETURN NvBioSPI_VerifyChallenge(const char* Challenge, NvBioSPI_VERIFY_CHALLENGE_RESULT* Result) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return VerifyChallenge(context, Challenge, Result); });
}

// Depends on the application held by the context just as NvBioSPI_VerifyChallenge does, but has a
// result structure of its own.
BioAPI_RETURN NvBioSPI_IdentifyChallenge(const char* Challenge, NvBioSPI_IDENTIFY_CHALLENGE_RESULT* Result) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return IdentifyChallenge(context, Challenge, Result); });
}

// Hands over the administrator text along with the certificate's name; a null pointer in either is
// not caught here.
BioAPI_RETURN NvBioSPI_InitCerfificate(const char* AppName, const CERT_ISSUER_SERIAL_NUMBER* Certificate,
                                       const char* AdminText) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return InitCertificate(context, AppName, Certificate, AdminText); });
}

BioAPI_RETURN NvBioSPI_VerifyReferenceBIR(const BioAPI_BIR* Reference) {
  return TheWrapperProcess().Administer([&](CAppContext& context) { return VerifyReferenceBir(context, Reference); });
}

// Works on a record, yet runs in the administration context: the application is the one last named
// there, which need not be the host program that NvBioFPI_EncryptBIR acts for.
BioAPI_RETURN NvBioSPI_DigitalSignBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return TheWrapperProcess().Administer(
      [&](CAppContext& context) { return DigitalSignBir(context, Input, Output); });
}

// This and the exports below run in the provider context, which stays with the host program, so
// they take no name and administration calls do not change whom they act for.
BioAPI_RETURN NvBioFPI_EncryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return TheWrapperProcess().Provide([&](CAppContext& host) { return EncryptBir(host, Input, Output); });
}

// Uses ProvideDecryption because the context's mark that the application key was found lasts
// across decryptions but not across other exports.
BioAPI_RETURN NvBioFPI_DecryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return TheWrapperProcess().ProvideDecryption([&](CAppContext& host) { return DecryptBir(host, Input, Output); });
}

// Belongs before the match: it takes the rate asked for and has pointers for the answers, apart
// from the returned status.
BioAPI_RETURN NvBioFPI_VerifySecurityStatas(const BioAPI_BIR* Reference, BioAPI_FMR Requested, BioAPI_FMR* Allowed,
                                            uint8_t* DiscloseFMR) {
  return TheWrapperProcess().Provide(
      [&](CAppContext& host) { return CheckVerifyStatus(host, Reference, Requested, Allowed, DiscloseFMR); });
}

// Belongs after the match, since the result, the achieved rate and the quality do not exist
// earlier.
BioAPI_RETURN NvBioFPI_UpdateVerifyStatus(uint8_t Result, const BioAPI_BIR* Reference, BioAPI_FMR Achieved,
                                          BioAPI_QUALITY Quality) {
  return TheWrapperProcess().Provide(
      [&](CAppContext& host) { return UpdateVerifyStatus(host, Result, Reference, Achieved, Quality); });
}

BioAPI_RETURN NvBioFPI_CheckMode(uint32_t Operation) {
  return TheWrapperProcess().Provide([&](CAppContext& host) { return CheckMode(host, Operation); });
}

// The first parameter is unnamed and ignored, as CheckIdentifyStatus takes no reference. It must
// stay in the list, because callers pass it and the arguments behind it would otherwise shift.
BioAPI_RETURN NvBioFPI_IdentifySecurityStatas(const void*, BioAPI_FMR Requested, BioAPI_FMR* Allowed,
                                              uint8_t* DiscloseFMR) {
  return TheWrapperProcess().Provide(
      [&](CAppContext& host) { return CheckIdentifyStatus(host, Requested, Allowed, DiscloseFMR); });
}

// Both pointers are passed on unread, so a null one is not caught here. Identification reports a
// list of candidates where NvBioFPI_UpdateVerifyStatus reports one result for one reference.
BioAPI_RETURN NvBioFPI_UpdateIdentifyStatus(const uint32_t* NumberOfResults, BioAPI_CANDIDATE** Candidates,
                                            BioAPI_QUALITY Quality) {
  return TheWrapperProcess().Provide(
      [&](CAppContext& host) { return UpdateIdentifyStatus(host, NumberOfResults, Candidates, Quality); });
}

}  // extern "C"
