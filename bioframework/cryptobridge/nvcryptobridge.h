/*
 * The interface of the security wrapper NvCryptoBridge.dll: the nineteen
 * exports with their C names (spelling included: NvBioSPI_InitCerfificate,
 * NvBioFPI_VerifySecurityStatas, NvBioFPI_IdentifySecurityStatas), their
 * parameter orders and records.
 *
 * The NvBioSPI_* functions set up and query the protection of a named
 * application (its host program's base name); the NvBioFPI_* functions act
 * for the host program of the calling process. Every export answers 0 or a
 * code with the wrapper's origin bit 0x08000000 (NVCB_* numbers below), and
 * 0x101 without that bit when the wrapper could not set itself up at load.
 *
 * Callers that bind the exports by name take their types from these
 * declarations (decltype(&NvBioSPI_InitSecretKey)).
 *
 * Ownership: the wrapper keeps no pointer it is given beyond the call, and
 * hands out no memory: records, their data and security-block buffers
 * belong to the caller. Output buffers are passed with their capacity in
 * the Length field, as each export states.
 */
#ifndef TORVEN_BIOFRAMEWORK_CRYPTOBRIDGE_NVCRYPTOBRIDGE_H_
#define TORVEN_BIOFRAMEWORK_CRYPTOBRIDGE_NVCRYPTOBRIDGE_H_

#include <stdint.h>

#include "bioapi/bioapi_types.h"

#define NVCRYPTOBRIDGE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Cipher identifiers accepted for records. */
#define NVCB_CIPHER_3DES ((uint32_t)0x6603)
#define NVCB_CIPHER_AES256 ((uint32_t)0x6610)

/* Challenge types of NvBioSPI_CHALLENGE_PARAM. */
#define NVCB_CHALLENGE_SIGNED ((uint32_t)30) /* signed with the end-user certificate */
#define NVCB_CHALLENGE_KEYED_HASH ((uint32_t)40) /* HMAC-SHA1 with the key text */

#define NVCB_CHALLENGE_KEY_SIZE 272

typedef struct nvbiospi_challenge_param {
  uint32_t ChallengeType;
  char KeyText[NVCB_CHALLENGE_KEY_SIZE]; /* type 40: 1 to 255 characters, NUL-terminated */
} NvBioSPI_CHALLENGE_PARAM;

typedef struct nvbiospi_verify_challenge_result {
  uint8_t Result;
  BioAPI_FMR FMRAchieved;
  uint8_t Quality;
  char ReferenceDigest[BioAPI_STRING_SIZE]; /* base64 of SHA-1, 28 characters and a line feed */
  char Challenge[BioAPI_STRING_SIZE];
  uint32_t ResponseLength; /* in: capacity of Response; out: length of the response */
  uint8_t* Response;       /* caller's buffer, or null to ask for the size */
} NvBioSPI_VERIFY_CHALLENGE_RESULT;

typedef struct nvbiospi_identify_challenge_result {
  uint8_t NumberOfCandidates;
  BioAPI_CANDIDATE** Candidates;
  uint8_t Quality;
  char Challenge[BioAPI_STRING_SIZE];
  uint32_t ResponseLength;
  uint8_t* Response;
} NvBioSPI_IDENTIFY_CHALLENGE_RESULT;

/* A byte block as certificates are named by (length, pointer). */
typedef struct nvcb_blob {
  uint32_t cbData;
  uint8_t* pbData;
} NVCB_BLOB;

/* A certificate named by its issuer and serial number. */
typedef struct nvcb_cert_issuer_serial_number {
  NVCB_BLOB Issuer;
  NVCB_BLOB SerialNumber;
} CERT_ISSUER_SERIAL_NUMBER;

/* The wrapper's own numbers; they reach callers as NVCB_CODE(number). */
#define NVCB_ORIGIN ((BioAPI_RETURN)0x08000000)
#define NVCB_CODE(number) (NVCB_ORIGIN | (BioAPI_RETURN)(number))
#define NVCB_NO_SECRET_KEY ((BioAPI_RETURN)0x801)
#define NVCB_BAD_CIPHER ((BioAPI_RETURN)0x802)
#define NVCB_BAD_SECRET_KEY_TEXT ((BioAPI_RETURN)0x803)
#define NVCB_BAD_ADMINISTRATOR_TEXT ((BioAPI_RETURN)0x804)
#define NVCB_BAD_APPLICATION_NAME ((BioAPI_RETURN)0x805)
#define NVCB_NOT_PERMITTED ((BioAPI_RETURN)0x806)
#define NVCB_CANNOT_DO ((BioAPI_RETURN)0x807)
#define NVCB_BAD_MODE ((BioAPI_RETURN)0x809)
#define NVCB_BAD_FMR_CEILING ((BioAPI_RETURN)0x80A)
#define NVCB_BAD_FAILURE_LIMIT ((BioAPI_RETURN)0x80B)
#define NVCB_BAD_LOCK_TIME ((BioAPI_RETURN)0x80C)
#define NVCB_BAD_CHALLENGE_TYPE ((BioAPI_RETURN)0x80D)
#define NVCB_BAD_CHALLENGE_KEY ((BioAPI_RETURN)0x80E)
#define NVCB_NO_APPLICATION_KEY ((BioAPI_RETURN)0x80F)
#define NVCB_DIGEST_MISMATCH ((BioAPI_RETURN)0x810)
#define NVCB_BAD_CHALLENGE ((BioAPI_RETURN)0x811)
#define NVCB_NO_RESPONSE ((BioAPI_RETURN)0x812)
#define NVCB_NOTHING_TO_ANSWER ((BioAPI_RETURN)0x813)
#define NVCB_CERTIFICATE_PROBLEM ((BioAPI_RETURN)0x814)
#define NVCB_NOT_SIGNED ((BioAPI_RETURN)0x815)
#define NVCB_SIGNATURE_FAILED ((BioAPI_RETURN)0x816)
#define NVCB_ENCRYPTION_FAILED ((BioAPI_RETURN)0x817)
#define NVCB_DECRYPTION_FAILED ((BioAPI_RETURN)0x818)
#define NVCB_LOCK_SET ((BioAPI_RETURN)0x819)
#define NVCB_STATUS_NOT_RECORDED ((BioAPI_RETURN)0x81A)
#define NVCB_LOCKED ((BioAPI_RETURN)0x81B)
#define NVCB_FMR_ABOVE_CEILING ((BioAPI_RETURN)0x81C)
#define NVCB_NOT_RESTRICTED ((BioAPI_RETURN)0x81D)
#define NVCB_PROVIDER_NOT_FOUND ((BioAPI_RETURN)0x81E)

/* ---- Administration of a named application ----------------------------- */

NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_InitSecretKey(const char* AppName, uint32_t AlgId,
                                                           const char* SecretKey, const char* AdminText);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_RestrictBSPFunction(const char* AppName, uint32_t Mode,
                                                                 uint32_t Operations, const char* AdminText);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_InitVerifyParameter(const char* AppName, BioAPI_FMR MaxFMR,
                                                                 int32_t FailureLimit, int32_t LockMinutes,
                                                                 uint8_t DiscloseFMR,
                                                                 NvBioSPI_CHALLENGE_PARAM Challenge,
                                                                 const char* AdminText);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_InitIdentifyParameter(const char* AppName, BioAPI_FMR MaxFMR,
                                                                   int32_t FailureLimit, int32_t LockMinutes,
                                                                   uint8_t DiscloseFMR,
                                                                   NvBioSPI_CHALLENGE_PARAM Challenge,
                                                                   const char* AdminText);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_DeleteParameter(const char* AppName);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_SetEndUserParameter(const char* AppName,
                                                                 const CERT_ISSUER_SERIAL_NUMBER* Certificate);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_VerifyBSP(const BioAPI_UUID* BSPUuid, const char* Digest);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_VerifyChallenge(const char* Challenge,
                                                             NvBioSPI_VERIFY_CHALLENGE_RESULT* Result);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_IdentifyChallenge(const char* Challenge,
                                                               NvBioSPI_IDENTIFY_CHALLENGE_RESULT* Result);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_InitCerfificate(const char* AppName,
                                                             const CERT_ISSUER_SERIAL_NUMBER* Certificate,
                                                             const char* AdminText);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_VerifyReferenceBIR(const BioAPI_BIR* Reference);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioSPI_DigitalSignBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output);

/* ---- The host program's records and status, for the service provider ---- */

/* Encrypts Input's biometric data for the host program into Output. With a
 * null Output->BiometricData.Data only Output->BiometricData.Length is set,
 * to the size the encrypted data needs; otherwise that Length is the
 * capacity of the caller's buffer, and on success the encrypted length. */
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_EncryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output);
/* Decrypts Input's biometric data into Output's data buffer, whose Length is
 * its capacity on entry (at least Input's data length) and the plain length
 * on success. Output->SecurityBlock.Length is likewise a capacity. */
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_DecryptBIR(const BioAPI_BIR* Input, BioAPI_BIR* Output);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_VerifySecurityStatas(const BioAPI_BIR* Reference, BioAPI_FMR Requested,
                                                                  BioAPI_FMR* Allowed, uint8_t* DiscloseFMR);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_UpdateVerifyStatus(uint8_t Result, const BioAPI_BIR* Reference,
                                                                BioAPI_FMR Achieved, BioAPI_QUALITY Quality);
/* 0 when the operation (one bit of the BioAPI operations mask) is allowed,
 * NVCB_CODE(NVCB_NOT_RESTRICTED) when the host program is not restricted. */
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_CheckMode(uint32_t Operation);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_IdentifySecurityStatas(const void* Unused, BioAPI_FMR Requested,
                                                                    BioAPI_FMR* Allowed, uint8_t* DiscloseFMR);
NVCRYPTOBRIDGE_EXPORT BioAPI_RETURN NvBioFPI_UpdateIdentifyStatus(const uint32_t* NumberOfResults,
                                                                  BioAPI_CANDIDATE** Candidates,
                                                                  BioAPI_QUALITY Quality);

#ifdef __cplusplus
}
#endif

#endif /* TORVEN_BIOFRAMEWORK_CRYPTOBRIDGE_NVCRYPTOBRIDGE_H_ */
