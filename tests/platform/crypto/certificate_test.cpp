/*
 * Checks how certificates are parsed from PEM or DER and how private keys are attached to them.
 * Two sample certificates, a root and a device it issued, are compared with values printed by the
 * openssl tool. Damaged or foreign input must be refused with a single error code, and a key is
 * accepted only when it belongs to the certificate. Copies made after a key is attached carry it
 * along.
 */
#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::platform::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::kDeviceCertPem;
using testing::kDeviceKeyPem;
using testing::kRootCertPem;
using testing::kRootKeyPem;

// DER of the root's subject: bytes 35..98 of its DER (`openssl asn1parse -i`
// shows the name SEQUENCE at offset 35, 2 + 62 bytes).
constexpr std::string_view kRootNameHex =
    "303e310b3009060355040613024a5031143012060355040a0c0b546f7276656e20546573743119301706035504030c10546f"
    "7276656e205465737420526f6f74";

struct Expected {
  std::string_view pem;
  std::string_view subject;
  std::string_view serial_hex;
  std::string_view thumbprint_hex;  // `openssl x509 -noout -fingerprint -sha1`
};

const Expected kSamples[] = {
    {kRootCertPem, "C=JP, O=Torven Test, CN=Torven Test Root", "00c0ffee01",
     "bd7c683afe11e3e62b0815bb62531e648448116c"},
    {kDeviceCertPem, "C=JP, O=Torven \xE8\xA9\xA6\xE9\xA8\x93, CN=Torven Device 0001", "1001",
     "c7e92b5e15ea01e6f030217b5d8a9c31dcc83b7d"},
};

TEST(CertificateTest, ReadsNamesSerialAndThumbprint) {
  for (const Expected& e : kSamples) {
    SCOPED_TRACE(e.subject);
    const auto cert = Certificate::Parse(Bytes(e.pem));
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->SubjectText(), e.subject);
    EXPECT_EQ(cert->IssuerText(), "C=JP, O=Torven Test, CN=Torven Test Root");
    // Both samples name the root as issuer; for the root itself that equals its subject, which is
    // checked after the loop.
    EXPECT_EQ(cert->IssuerDer(), FromHex(kRootNameHex));
    // The root's serial keeps its leading 00. Its next byte, C0, has the top bit set, and a DER
    // integer without the zero in front would be negative.
    EXPECT_EQ(cert->SerialNumber(), FromHex(e.serial_hex));
    const Thumbprint thumbprint = cert->GetThumbprint();
    EXPECT_EQ(std::vector<std::uint8_t>(thumbprint.begin(), thumbprint.end()), FromHex(e.thumbprint_hex));
    EXPECT_FALSE(cert->HasPrivateKey());
  }
  EXPECT_EQ(Certificate::Parse(Bytes(kRootCertPem))->SubjectDer(), FromHex(kRootNameHex));
}

TEST(CertificateTest, DerRoundTripsAndCopiesShareTheKey) {
  const auto from_pem = Certificate::Parse(Bytes(kDeviceCertPem));
  ASSERT_TRUE(from_pem);
  const std::vector<std::uint8_t> der = from_pem->Der();
  ASSERT_FALSE(der.empty());
  // 0x30 is the DER tag of a SEQUENCE, so this is binary data and no longer the PEM text.
  EXPECT_EQ(der[0], 0x30);
  auto from_der = Certificate::Parse(der);
  ASSERT_TRUE(from_der);
  EXPECT_EQ(from_der->Der(), der);

  // The key goes to from_der only, so from_pem must still be without one at the end of the test.
  ASSERT_TRUE(from_der->AttachPrivateKey(Bytes(kDeviceKeyPem)));
  const Certificate copy = *from_der;
  Certificate assigned = *from_pem;
  // assigned starts as a copy without a key, so this shows that assignment replaces the key state
  // along with the certificate.
  assigned = copy;
  EXPECT_TRUE(copy.HasPrivateKey());
  EXPECT_TRUE(assigned.HasPrivateKey());
  EXPECT_FALSE(from_pem->HasPrivateKey());
}

TEST(CertificateTest, RefusesWhatIsNotOneCertificate) {
  const std::vector<std::uint8_t> der = Certificate::Parse(Bytes(kRootCertPem))->Der();
  std::vector<std::uint8_t> trailing = der;
  // The certificate before this byte is complete, so the parser has to check that it used up all
  // of its input.
  trailing.push_back(0);
  std::vector<std::uint8_t> long_length = der;
  // The outer header takes four bytes, 30 82 and two length bytes, so index 3 is the low byte of
  // the length.
  long_length[3] = 0xFF;  // claims more bytes than there are
  const std::vector<std::uint8_t> cases[] = {
      {},
      {0x30},
      std::vector<std::uint8_t>(der.begin(), der.end() - 1),
      trailing,
      long_length,
      std::vector<std::uint8_t>(64, 0xFF),
      FromHex(kRootNameHex),  // DER, but a name
      std::vector<std::uint8_t>(kRootKeyPem.begin(), kRootKeyPem.end()),
      std::vector<std::uint8_t>(kRootCertPem.begin(), kRootCertPem.begin() + 200),  // cut-off PEM
  };
  for (const auto& bytes : cases) {
    // Every kind of damage gives the same code; the printed size helps to tell which case failed.
    EXPECT_EQ(Certificate::Parse(bytes).error(), kCryptEAsn1BadTag) << bytes.size();
  }
}

TEST(CertificateTest, AttachesOnlyTheMatchingKey) {
  auto root = Certificate::Parse(Bytes(kRootCertPem));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->AttachPrivateKey(Bytes(kDeviceKeyPem)).error(), kNteBadKey);  // another certificate's key
  EXPECT_EQ(root->AttachPrivateKey(Bytes(kRootCertPem)).error(), kNteBadKey);   // not a key
  EXPECT_EQ(root->AttachPrivateKey({}).error(), kNteBadKey);
  // The first 300 characters hold the start of the right key but not its end, so a partial match
  // is not enough.
  EXPECT_EQ(root->AttachPrivateKey(Bytes(kRootKeyPem.substr(0, 300))).error(), kNteBadKey);
  // Four refusals in a row must leave no key behind, and must not stop the same object from
  // accepting the right one next.
  EXPECT_FALSE(root->HasPrivateKey());
  EXPECT_TRUE(root->AttachPrivateKey(Bytes(kRootKeyPem)));  // PKCS#1 PEM
  EXPECT_TRUE(root->HasPrivateKey());
}

}  // namespace
}  // namespace torven::platform::crypto
