/*
 * The framework's security exports: each NvBioAPI_* function takes exactly
 * the parameters of the security wrapper's NvBioSPI_* export it forwards to
 * (NvBioAPI_InitCertificate to NvBioSPI_InitCerfificate) and returns its
 * result unchanged, without checking the framework's initialisation. The
 * wrapper NvCryptoBridge.dll is bound by import: the framework does not load
 * without it. Parameters, codes and ownership: bioframework/cryptobridge/
 * nvcryptobridge.h.
 */
#ifndef TORVEN_BIOFRAMEWORK_NVBIOAPI_SECURITY_FORWARDERS_H_
#define TORVEN_BIOFRAMEWORK_NVBIOAPI_SECURITY_FORWARDERS_H_

#include "bioframework/cryptobridge/nvcryptobridge.h"

/* Default visibility keeps these symbols exported even when the library is built with hidden
   visibility. The attribute on the declaration also holds for the definition, because the source
   file includes this header first. */
#define NVBIOAPI_SECURITY_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* With C linkage the symbol name carries no parameter types. A changed signature would therefore
   still link with callers built against the old one, so it must change together with the wrapper
   and every caller. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_InitSecretKey(const char* AppName, uint32_t AlgId,
                                                              const char* SecretKey, const char* AdminText);
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_RestrictBSPFunction(const char* AppName, uint32_t Mode,
                                                                    uint32_t Operations, const char* AdminText);
/* Challenge travels by value, which makes the size and layout of NvBioSPI_CHALLENGE_PARAM part of
   the binary interface: after a change to the structure, callers, framework and wrapper must all
   be rebuilt. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_InitVerifyParameter(const char* AppName, BioAPI_FMR MaxFMR,
                                                                    int32_t FailureLimit, int32_t LockMinutes,
                                                                    uint8_t DiscloseFMR,
                                                                    NvBioSPI_CHALLENGE_PARAM Challenge,
                                                                    const char* AdminText);
/* Same signature as NvBioAPI_InitVerifyParameter; a function pointer of that type accepts either,
   so a lookup by the wrong name goes unnoticed by the compiler. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_InitIdentifyParameter(const char* AppName, BioAPI_FMR MaxFMR,
                                                                      int32_t FailureLimit, int32_t LockMinutes,
                                                                      uint8_t DiscloseFMR,
                                                                      NvBioSPI_CHALLENGE_PARAM Challenge,
                                                                      const char* AdminText);
/* Unlike the Init functions, this one has no AdminText parameter. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_DeleteParameter(const char* AppName);
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_SetEndUserParameter(const char* AppName,
                                                                    const CERT_ISSUER_SERIAL_NUMBER* Certificate);
/* BSPUuid points to a whole UUID array, so callers pass the address of their BioAPI_UUID variable. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_VerifyBSP(const BioAPI_UUID* BSPUuid, const char* Digest);
/* The caller provides the storage for Result; the challenge text is only read. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_VerifyChallenge(const char* Challenge,
                                                                NvBioSPI_VERIFY_CHALLENGE_RESULT* Result);
/* The result structure is a different type from the one for verification, so the two must not
   share a buffer through a cast. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_IdentifyChallenge(const char* Challenge,
                                                                  NvBioSPI_IDENTIFY_CHALLENGE_RESULT* Result);
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_InitCertificate(const char* AppName,
                                                                const CERT_ISSUER_SERIAL_NUMBER* Certificate,
                                                                const char* AdminText);
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_VerifyReferenceBIR(const BioAPI_BIR* Reference);
/* Input is const and Output is not: the signed record comes back through Output, while the
   caller's input record keeps its contents. */
NVBIOAPI_SECURITY_EXPORT BioAPI_RETURN NvBioAPI_DigitalSignBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output);

#ifdef __cplusplus
}
#endif

#endif /* TORVEN_BIOFRAMEWORK_NVBIOAPI_SECURITY_FORWARDERS_H_ */
