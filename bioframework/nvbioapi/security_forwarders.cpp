// The twelve NvBioAPI_* exports: plain calls of the security wrapper's
// NvBioSPI_* exports (see security_forwarders.h). The challenge parameter
// block is passed by value, so the wrapper gets the forwarder's own copy.
#include "bioframework/nvbioapi/security_forwarders.h"

extern "C" {

// All three strings are const char*, so a swapped pair would still compile: keep the order
// AppName, SecretKey, AdminText in step with the wrapper.
BioAPI_RETURN NvBioAPI_InitSecretKey(const char* AppName, uint32_t AlgId, const char* SecretKey,
                                     const char* AdminText) {
  return NvBioSPI_InitSecretKey(AppName, AlgId, SecretKey, AdminText);
}

// Mode and Operations share one type, so the compiler would not notice them exchanged; Mode comes
// first here and in the wrapper.
BioAPI_RETURN NvBioAPI_RestrictBSPFunction(const char* AppName, uint32_t Mode, uint32_t Operations,
                                           const char* AdminText) {
  return NvBioSPI_RestrictBSPFunction(AppName, Mode, Operations, AdminText);
}

// FailureLimit and LockMinutes are adjacent int32_t values, so their order has to be checked by
// eye when this call is changed.
BioAPI_RETURN NvBioAPI_InitVerifyParameter(const char* AppName, BioAPI_FMR MaxFMR, int32_t FailureLimit,
                                           int32_t LockMinutes, uint8_t DiscloseFMR,
                                           NvBioSPI_CHALLENGE_PARAM Challenge, const char* AdminText) {
  return NvBioSPI_InitVerifyParameter(AppName, MaxFMR, FailureLimit, LockMinutes, DiscloseFMR, Challenge, AdminText);
}

// Takes the same parameter list as the verify variant, so calling the wrong wrapper function would
// compile; only the name keeps the two apart.
BioAPI_RETURN NvBioAPI_InitIdentifyParameter(const char* AppName, BioAPI_FMR MaxFMR, int32_t FailureLimit,
                                             int32_t LockMinutes, uint8_t DiscloseFMR,
                                             NvBioSPI_CHALLENGE_PARAM Challenge, const char* AdminText) {
  return NvBioSPI_InitIdentifyParameter(AppName, MaxFMR, FailureLimit, LockMinutes, DiscloseFMR, Challenge,
                                        AdminText);
}

BioAPI_RETURN NvBioAPI_DeleteParameter(const char* AppName) { return NvBioSPI_DeleteParameter(AppName); }

// The certificate pointer goes through without a null test or a copy, so it must stay valid until
// the wrapper returns.
BioAPI_RETURN NvBioAPI_SetEndUserParameter(const char* AppName, const CERT_ISSUER_SERIAL_NUMBER* Certificate) {
  return NvBioSPI_SetEndUserParameter(AppName, Certificate);
}

BioAPI_RETURN NvBioAPI_VerifyBSP(const BioAPI_UUID* BSPUuid, const char* Digest) {
  return NvBioSPI_VerifyBSP(BSPUuid, Digest);
}

// Result is neither cleared nor filled in here: what it holds after a failure is decided by the
// wrapper alone.
BioAPI_RETURN NvBioAPI_VerifyChallenge(const char* Challenge, NvBioSPI_VERIFY_CHALLENGE_RESULT* Result) {
  return NvBioSPI_VerifyChallenge(Challenge, Result);
}

BioAPI_RETURN NvBioAPI_IdentifyChallenge(const char* Challenge, NvBioSPI_IDENTIFY_CHALLENGE_RESULT* Result) {
  return NvBioSPI_IdentifyChallenge(Challenge, Result);
}

BioAPI_RETURN NvBioAPI_InitCertificate(const char* AppName, const CERT_ISSUER_SERIAL_NUMBER* Certificate,
                                       const char* AdminText) {
  // The spelling Cerfificate is the name the wrapper declares, so the call has to use it letter
  // for letter.
  return NvBioSPI_InitCerfificate(AppName, Certificate, AdminText);
}

BioAPI_RETURN NvBioAPI_VerifyReferenceBIR(const BioAPI_BIR* Reference) {
  return NvBioSPI_VerifyReferenceBIR(Reference);
}

// Output is handed on untouched, and nothing is released here on failure; whatever the wrapper
// puts in it reaches the caller as it is.
BioAPI_RETURN NvBioAPI_DigitalSignBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output) {
  return NvBioSPI_DigitalSignBIR(Input, Output);
}

}  // extern "C"
