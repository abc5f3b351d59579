// Signed reference records and the certificates an application names:
//
//   NvBioSPI_InitCerfificate      the signing certificate (needs mode 4 and
//                                 the administrator text)
//   NvBioSPI_SetEndUserParameter  the certificate of signed challenge
//                                 responses (no administrator text: its
//                                 signature has none)
//   NvBioSPI_DigitalSignBIR       signs a record's biometric data into its
//                                 security block, flag 0x20 (two calls: size,
//                                 then the buffer)
//   NvBioSPI_VerifyReferenceBIR   checks such a record
//
// The wrapper stores only a certificate's issuer and serial number and looks
// the certificate up in the store "ROOT" each time (CCrypt::FindCertificate), so a
// certificate removed from the store no longer signs or verifies.
#pragma once

#include <cstdint>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/nvcryptobridge.h"

namespace torven::cryptobridge {

// A certificate name read from the settings; view() borrows its bytes.
struct StoredCertificateName {
  std::vector<std::uint8_t> issuer;
  std::vector<std::uint8_t> serial;
  CERT_ISSUER_SERIAL_NUMBER view();
};

enum class CertificateRole { kSigning, kEndUser };

// The certificate of `role` stored for the context's application; nullopt
// when a value is missing or longer than its stored length.
std::optional<StoredCertificateName> ReadStoredCertificate(CAppContext& context, CertificateRole role);

BioAPI_RETURN InitCertificate(CAppContext& context, const char* name, const CERT_ISSUER_SERIAL_NUMBER* certificate,
                              const char* administrator_text);
BioAPI_RETURN SetEndUserParameter(CAppContext& context, const char* name,
                                  const CERT_ISSUER_SERIAL_NUMBER* certificate);
BioAPI_RETURN DigitalSignBir(CAppContext& context, const BioAPI_BIR* input, BioAPI_BIR* output);
BioAPI_RETURN VerifyReferenceBir(CAppContext& context, const BioAPI_BIR* record);

}  // namespace torven::cryptobridge
