/*
 * Stores the issuer and serial number of two certificates in an application's registry key, and
 * signs and checks records with the signing one. Names go in through InitCertificate and
 * SetEndUserParameter, which share WriteCertificate, and come back through ReadStoredCertificate,
 * which signing and verifying both call afresh on every run. ValuesOf picks the registry value
 * names by role, so writer and reader agree on them. The signed message carries the biometric data
 * inside it, which lets verification compare that content with the record's own data.
 */
#include "bioframework/cryptobridge/record_signing.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "bioframework/cryptobridge/administration.h"
#include "bioframework/cryptobridge/bir_ctrl.h"
#include "bioframework/cryptobridge/ccrypt.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/text_arguments.h"

namespace torven::cryptobridge {
namespace {

namespace registry = platform::registry;

// A stored name blob longer than this is damage, not a certificate name.
constexpr std::int32_t kMaxNameBlob = 4096;

// Registry value names for one role. Each blob has a separate length value, which ReadBlob needs
// before it can size its buffer.
struct CertificateValues {
  const char* issuer_length;
  const char* issuer;
  const char* serial_length;
  const char* serial;
};

// The tables are static, so the returned reference stays valid after the call.
const CertificateValues& ValuesOf(CertificateRole role) {
  static constexpr CertificateValues kSigning{kSignerIssuerLengthValue, kSignerIssuerValue, kSignerSerialLengthValue,
                                              kSignerSerialValue};
  static constexpr CertificateValues kEndUser{kEndUserIssuerLengthValue, kEndUserIssuerValue,
                                              kEndUserSerialLengthValue, kEndUserSerialValue};
  return role == CertificateRole::kSigning ? kSigning : kEndUser;
}

// Writes the four values of a certificate name; false at the first failure.
bool WriteCertificate(CRegCtrl& key, const CertificateValues& values, const CERT_ISSUER_SERIAL_NUMBER& name,
                      std::span<const std::uint8_t> password) {
  // Only the two lengths are encrypted; the issuer and serial bytes are stored plain. SetBinary
  // refuses 0 bytes, so a name with an empty issuer or serial number fails here.
  return key.SetEncryptedInt(values.issuer_length, static_cast<std::int32_t>(name.Issuer.cbData), password) &&
         key.SetBinary(values.issuer, {name.Issuer.pbData, name.Issuer.cbData}) &&
         key.SetEncryptedInt(values.serial_length, static_cast<std::int32_t>(name.SerialNumber.cbData), password) &&
         key.SetBinary(values.serial, {name.SerialNumber.pbData, name.SerialNumber.cbData});
}

// Reads the encrypted length first, then the plain bytes into a buffer of exactly that size.
std::optional<std::vector<std::uint8_t>> ReadBlob(const CRegCtrl& key, const char* length_value, const char* value,
                                                  std::span<const std::uint8_t> password) {
  auto length = key.GetEncryptedInt(length_value, password);
  // The range is checked before the cast to size_t, where a negative length would turn into a huge
  // allocation. 4096 still passes, 0 and 4097 do not.
  if (!length || *length <= 0 || *length > kMaxNameBlob) return std::nullopt;
  std::vector<std::uint8_t> blob(static_cast<std::size_t>(*length));
  auto read = key.GetBinary(value, blob);
  if (!read) return std::nullopt;
  // A value shorter than its stored length is accepted and the blob shrinks to fit: length 100
  // with 80 bytes stored gives 80 bytes.
  blob.resize(*read);
  return blob;
}

std::span<const std::uint8_t> DataOf(const BioAPI_DATA& data) {
  return {static_cast<const std::uint8_t*>(data.Data), data.Length};
}

// Null data is acceptable only with length 0, which makes an empty span; null with a length would
// be read through by the signing and comparing code.
bool IsReadable(const BioAPI_DATA& data) { return data.Data != nullptr || data.Length == 0; }

}  // namespace

// The result points into both vectors, so this object must outlive it and the vectors must not
// change meanwhile.
CERT_ISSUER_SERIAL_NUMBER StoredCertificateName::view() {
  return {{static_cast<std::uint32_t>(issuer.size()), issuer.data()},
          {static_cast<std::uint32_t>(serial.size()), serial.data()}};
}

std::optional<StoredCertificateName> ReadStoredCertificate(CAppContext& context, CertificateRole role) {
  if (!context.has_identity()) return std::nullopt;
  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), false, registry::Access::kRead)) return std::nullopt;
  const CertificateValues& values = ValuesOf(role);
  auto issuer = ReadBlob(key, values.issuer_length, values.issuer, context.password());
  if (!issuer) return std::nullopt;
  // Both parts are required, since a certificate is identified by issuer and serial number
  // together.
  auto serial = ReadBlob(key, values.serial_length, values.serial, context.password());
  if (!serial) return std::nullopt;
  return StoredCertificateName{std::move(*issuer), std::move(*serial)};
}

BioAPI_RETURN InitCertificate(CAppContext& context, const char* name, const CERT_ISSUER_SERIAL_NUMBER* certificate,
                              const char* administrator_text) {
  if (BioAPI_RETURN code = CheckTextArguments(
          {{name, NVCB_BAD_APPLICATION_NAME}, {administrator_text, NVCB_BAD_ADMINISTRATOR_TEXT}})) {
    return code;
  }
  if (certificate == nullptr) return NVCB_CERTIFICATE_PROBLEM;
  // This gate comes before the certificate lookup and the registry write, so a refused caller
  // changes nothing and learns nothing about the store.
  if (BioAPI_RETURN code = BeginSettingsChange(context, name, administrator_text)) return code;
  // Looking the certificate up first keeps a name that cannot be found from replacing the stored
  // one.
  if (!CCrypt().FindCertificate(certificate)) return NVCB_CERTIFICATE_PROBLEM;
  CRegCtrl key;
  if (!key.Open(context.ApplicationKeyPath(), true, registry::Access::kAll) ||
      !WriteCertificate(key, ValuesOf(CertificateRole::kSigning), *certificate, context.password())) {
    return NVCB_CANNOT_DO;
  }
  return BioAPI_OK;
}

BioAPI_RETURN SetEndUserParameter(CAppContext& context, const char* name,
                                  const CERT_ISSUER_SERIAL_NUMBER* certificate) {
  if (BioAPI_RETURN code = CheckTextArguments({{name, NVCB_BAD_APPLICATION_NAME}})) return code;
  if (certificate == nullptr) return NVCB_CERTIFICATE_PROBLEM;
  const auto identity = MakeApplicationId(name);
  // The identity must be longer than its key part, because the first kIdentityKeyLength characters
  // are cut off below to form the key path.
  if (!identity || identity->size() <= kIdentityKeyLength) return NVCB_BAD_APPLICATION_NAME;
  if (!CCrypt().FindCertificate(certificate)) return NVCB_CERTIFICATE_PROBLEM;
  CRegCtrl key;
  // The path comes from the name passed in, not from the context's own identity. With create
  // false, the application's key must already exist; this call does not make one.
  if (!key.Open(ApplicationKeyPath(std::string_view(*identity).substr(0, kIdentityKeyLength)), false,
                registry::Access::kAll) ||
      !WriteCertificate(key, ValuesOf(CertificateRole::kEndUser), *certificate, context.password())) {
    return NVCB_CANNOT_DO;
  }
  return BioAPI_OK;
}

BioAPI_RETURN DigitalSignBir(CAppContext& context, const BioAPI_BIR* input, BioAPI_BIR* output) {
  if (output == nullptr) return BioAPIERR_INVALID_POINTER;
  if (input == nullptr || !IsReadable(input->BiometricData)) return NVCB_SIGNATURE_FAILED;
  auto signer = ReadStoredCertificate(context, CertificateRole::kSigning);
  if (!signer) return NVCB_CERTIFICATE_PROBLEM;
  CERT_ISSUER_SERIAL_NUMBER name = signer->view();
  // The message is built in its own buffer before the output is touched, and its size is known
  // only once it exists. The size query below therefore signs in full and needs the stored
  // certificate too.
  auto message = CCrypt().SignMessage(&name, DataOf(input->BiometricData));
  if (!message) return NVCB_SIGNATURE_FAILED;
  if (output->SecurityBlock.Data == nullptr) {
    output->SecurityBlock.Length = static_cast<std::uint32_t>(message->size());
    return BioAPI_OK;
  }
  // Length is the capacity on entry and the bytes used on return. A 1200-byte message fits a
  // capacity of 1200 but fails at 1199, before anything in the output has changed.
  if (message->size() > output->SecurityBlock.Length) return NVCB_SIGNATURE_FAILED;
  if (!CBIRCtrl::CopyHeaderAndData(output, input)) return NVCB_SIGNATURE_FAILED;
  std::memcpy(output->SecurityBlock.Data, message->data(), message->size());
  output->SecurityBlock.Length = static_cast<std::uint32_t>(message->size());
  // The flag is set last, after the header copy that would otherwise overwrite it and once the
  // block holds the message.
  CBIRCtrl::SetSigned(*output);
  return BioAPI_OK;
}

BioAPI_RETURN VerifyReferenceBir(CAppContext& context, const BioAPI_BIR* record) {
  if (!CBIRCtrl::IsSigned(record)) return NVCB_NOT_SIGNED;
  auto signer = ReadStoredCertificate(context, CertificateRole::kSigning);
  if (!signer) return NVCB_CERTIFICATE_PROBLEM;
  if (!IsReadable(record->SecurityBlock) || !IsReadable(record->BiometricData)) return NVCB_SIGNATURE_FAILED;
  CERT_ISSUER_SERIAL_NUMBER name = signer->view();
  // The signer's name comes from the settings rather than from the record, so the record cannot
  // choose which certificate it is checked against.
  auto content = CCrypt().VerifyMessage(&name, DataOf(record->SecurityBlock));
  if (!content) return NVCB_SIGNATURE_FAILED;
  const auto data = DataOf(record->BiometricData);
  // A good signature is not enough: the signed content must equal the record's data in length and
  // in every byte. Otherwise a valid block moved from another record would pass.
  return std::ranges::equal(std::span<const std::uint8_t>(content->data(), content->size()), data)
             ? BioAPI_OK
             : NVCB_SIGNATURE_FAILED;
}

}  // namespace torven::cryptobridge
