// Signed reference records and certificate names of NvCryptoBridge.dll
// through its exports, with sample certificates in the machine's store
// "ROOT": signing and verifying, what breaks a signature, the size query,
// and the checks of the certificate administration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bioframework/cryptobridge/app_context.h"
#include "bioframework/cryptobridge/reg_ctrl.h"
#include "bioframework/cryptobridge/settings_layout.h"
#include "bioframework/cryptobridge/settings_password.h"
#include "platform/cert_store.h"
#include "platform/registry.h"
#include "tests/bioframework/cryptobridge_fixture.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::testing {
namespace {

namespace crypto = platform::crypto;
namespace samples = platform::crypto::testing;

constexpr char kSigningHost[] = "SigningHost";

// A certificate's name as callers pass it: the serial number least
// significant byte first, as CryptoAPI integer blobs hold it.
std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Owns the bytes that a CERT_ISSUER_SERIAL_NUMBER only points to. The object must outlive each
// view made from it, and changing a vector calls for a new view.
struct CertificateName {
  explicit CertificateName(const crypto::Certificate& certificate)
      : issuer(certificate.IssuerDer()), serial(Reversed(certificate.SerialNumber())) {}
  CERT_ISSUER_SERIAL_NUMBER view() {
    return {{static_cast<std::uint32_t>(issuer.size()), issuer.data()},
            {static_cast<std::uint32_t>(serial.size()), serial.data()}};
  }
  std::vector<std::uint8_t> issuer;
  std::vector<std::uint8_t> serial;
};

// One DER element: its tag, its contents and all its bytes.
struct Der {
  std::uint8_t tag = 0;
  // Both spans borrow from the buffer that was parsed, so an element is valid only while that
  // buffer is alive and unchanged.
  std::span<const std::uint8_t> contents;
  std::span<const std::uint8_t> whole;
};

// The elements inside `contents`, in order; an element that runs past the
// end fails the test.
std::vector<Der> Children(std::span<const std::uint8_t> contents) {
  std::vector<Der> children;
  while (!contents.empty()) {
    // Each element needs at least a tag and one length byte. EXPECT does not stop the function, so
    // the condition is tested again to leave the loop before reading past the end.
    EXPECT_GE(contents.size(), 2u);
    if (contents.size() < 2) break;
    std::size_t length = contents[1];
    std::size_t header = 2;
    // With the top bit set, the low seven bits count the length bytes that follow. For 30 82 01 2C
    // the count is 2, the length becomes 0x012C = 300 and the header is 4 bytes long.
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      length = 0;
      for (std::size_t i = 0; i < count && header < contents.size(); ++i) length = length << 8 | contents[header++];
    }
    EXPECT_LE(header + length, contents.size());
    if (header + length > contents.size()) break;
    // The contents leave out the tag and length bytes, while the whole element keeps them.
    // Comparing a complete certificate needs the latter.
    children.push_back({contents[0], contents.subspan(header, length), contents.first(header + length)});
    // Each pass drops at least the two header bytes, so the loop ends even for elements of length
    // zero.
    contents = contents.subspan(header + length);
  }
  return children;
}

// Spans have no equality operator, so they are copied into vectors before being compared.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class WrapperSigningTest : public WrapperTest {
 protected:
  WrapperSigningTest() : device_(samples::DeviceWithKey()), root_(samples::RootWithKey()) {
    // The override is set before the store is opened and filled, and the destructor clears it so
    // that later tests are unaffected.
    crypto::SetCertStoreAdminForTesting(true);
    auto store = crypto::CertStore::Open("ROOT");
    EXPECT_TRUE(store && store->Add(device_) && store->Add(root_));
  }
  ~WrapperSigningTest() override { crypto::SetCertStoreAdminForTesting(std::nullopt); }

  // Provisions the host, loads the wrapper as it and names `signer` its
  // signing certificate.
  void StartHost(const crypto::Certificate& signer) {
    // The host's settings must exist before a certificate can be named in them, and the wrapper
    // must be loaded before its export can be called.
    Provision(kSigningHost);
    LoadAs(kSigningHost);
    ASSERT_EQ(InitCertificate(kSigningHost, signer), 0u);
  }
  BioAPI_RETURN InitCertificate(const char* app, const crypto::Certificate& certificate) {
    // The name stays alive until the export returns, because the view passed to it points into
    // this object's vectors.
    CertificateName name(certificate);
    const CERT_ISSUER_SERIAL_NUMBER view = name.view();
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_InitCerfificate)(app, &view, kAdministratorText);
  }
  BioAPI_RETURN SetEndUser(const char* app, const crypto::Certificate& certificate) {
    CertificateName name(certificate);
    const CERT_ISSUER_SERIAL_NUMBER view = name.view();
    // Unlike the signing certificate, the end user's certificate is named without the
    // administrator text.
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_SetEndUserParameter)(app, &view);
  }
  BioAPI_RETURN Sign(const BioAPI_BIR* input, BioAPI_BIR* output) {
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_DigitalSignBIR)(input, output);
  }
  BioAPI_RETURN Verify(const BioAPI_BIR* record) {
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_VerifyReferenceBIR)(record);
  }

  // A signed copy of `data` in `signed_data` / `block`, made with the size query first.
  BioAPI_BIR SignedRecord(std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& signed_data,
                          std::vector<std::uint8_t>& block) {
    const BioAPI_BIR input = RecordOver(data);
    // An output without buffers makes this call the size query, which only reports how long the
    // security block will be.
    BioAPI_BIR output{};
    EXPECT_EQ(Sign(&input, &output), 0u);
    block.resize(output.SecurityBlock.Length);
    signed_data.assign(data.size(), 0);
    // The record points into the caller's vectors, so it stays usable only while they live and are
    // not resized. The block's pointer is taken after its resize for the same reason.
    output = RecordOver(signed_data);
    output.SecurityBlock = {static_cast<std::uint32_t>(block.size()), block.data()};
    // With buffers in place the same call now copies the data and writes the signature block.
    EXPECT_EQ(Sign(&input, &output), 0u);
    return output;
  }

  crypto::Certificate device_;
  crypto::Certificate root_;
};

TEST_F(WrapperSigningTest, ASignedRecordVerifiesAndAnyChangeBreaksIt) {
  StartHost(device_);
  std::vector<std::uint8_t> data(300, 0x5A);
  std::vector<std::uint8_t> signed_data, block;
  BioAPI_BIR record = SignedRecord(data, signed_data, block);
  EXPECT_NE(record.Header.Type & BioAPI_BIR_DATA_TYPE_SIGNED, 0);
  // Signing passes the data through unchanged. The signature goes into the security block alone.
  EXPECT_EQ(signed_data, data);
  EXPECT_EQ(Verify(&record), 0u);

  signed_data[150] ^= 1;
  EXPECT_EQ(Verify(&record), 0x08000816u) << "one data byte changed";
  // Flipping the same bit again restores the byte, so each check below sees a single change.
  signed_data[150] ^= 1;
  block[block.size() / 2] ^= 1;
  EXPECT_EQ(Verify(&record), 0x08000816u) << "one signature block byte changed";
  block[block.size() / 2] ^= 1;
  // Only the length changes, so 299 bytes are held against a signature made over 300.
  record.BiometricData.Length -= 1;
  EXPECT_EQ(Verify(&record), 0x08000816u) << "data shortened";
  record.BiometricData.Length += 1;
  // A record without the flag gets a different code from one whose signature fails, and a null
  // record shares that code.
  record.Header.Type &= static_cast<BioAPI_BIR_DATA_TYPE>(~BioAPI_BIR_DATA_TYPE_SIGNED);
  EXPECT_EQ(Verify(&record), 0x08000815u) << "flag 0x20 cleared";
  EXPECT_EQ(Verify(nullptr), 0x08000815u);
}

// Peers read the security block as CryptSignMessage makes it: SignedData
// version 1 whose one digest algorithm, and its signer's, is sha1RSA
// ("1.2.840.113549.1.1.5") without parameters; the content attached; the
// signer's certificate as the only one; a signer info without
// authenticated or unauthenticated attributes.
TEST_F(WrapperSigningTest, TheSignatureHasTheCryptoApiForm) {
  StartHost(device_);
  std::vector<std::uint8_t> data(32, 0xC3);
  std::vector<std::uint8_t> signed_data, block;
  // The returned record is not needed, because the call has filled the block that is taken apart
  // below.
  SignedRecord(data, signed_data, block);
  // Object identifiers are compared as their encoded contents, without tag and length. The leading
  // 1.2 is packed as 1 * 40 + 2 = 0x2A, and 840 = 6 * 128 + 72 becomes 86 48.
  const std::vector<std::uint8_t> sha1_rsa = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
  const std::vector<std::uint8_t> signed_data_oid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
  const std::vector<std::uint8_t> data_oid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

  const auto message = Children(block);
  // A single element at the top means that no padding or stray bytes follow the message, so the
  // block's length is exact.
  ASSERT_EQ(message.size(), 1u);
  const auto content_info = Children(message[0].contents);
  ASSERT_EQ(content_info.size(), 2u);
  EXPECT_EQ(Copy(content_info[0].contents), signed_data_oid);
  const auto wrapped = Children(content_info[1].contents);
  ASSERT_EQ(wrapped.size(), 1u);
  const auto fields = Children(wrapped[0].contents);
  // version, digestAlgorithms, contentInfo, [0] certificates, signerInfos.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(Copy(fields[0].contents), std::vector<std::uint8_t>{1});
  const auto digests = Children(fields[1].contents);
  ASSERT_EQ(digests.size(), 1u);
  const auto digest = Children(digests[0].contents);
  // One child, the identifier, means that even an explicit NULL for the parameters is absent.
  ASSERT_EQ(digest.size(), 1u) << "no parameters";
  EXPECT_EQ(Copy(digest[0].contents), sha1_rsa);
  const auto content = Children(fields[2].contents);
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(Copy(content[0].contents), data_oid);
  const auto octets = Children(content[1].contents);
  ASSERT_EQ(octets.size(), 1u);
  // The content is the record's data in full, which makes the block grow with the data.
  EXPECT_EQ(Copy(octets[0].contents), data);
  // 0xA0 is the constructed context tag [0], the optional certificates field.
  EXPECT_EQ(fields[3].tag, 0xA0);
  const auto certificates = Children(fields[3].contents);
  ASSERT_EQ(certificates.size(), 1u);
  EXPECT_EQ(Copy(certificates[0].whole), device_.Der());
  const auto signers = Children(fields[4].contents);
  ASSERT_EQ(signers.size(), 1u);
  // version, issuerAndSerialNumber, digestAlgorithm, digestEncryptionAlgorithm,
  // encryptedDigest: no [0] or [1] attributes between or after them.
  const auto signer = Children(signers[0].contents);
  ASSERT_EQ(signer.size(), 5u);
  // The top two bits of a tag give its class. They are zero for the universal types expected here,
  // while a [0] attribute field, 0xA0, would leave 0x80.
  for (const Der& field : signer) EXPECT_EQ(field.tag & 0xC0, 0) << "no context-tagged attributes";
  // Index 2 is the signer's digest algorithm, which must repeat the one listed for the whole
  // message.
  const auto signer_digest = Children(signer[2].contents);
  ASSERT_EQ(signer_digest.size(), 1u) << "no parameters";
  EXPECT_EQ(Copy(signer_digest[0].contents), sha1_rsa);
}

// A message made elsewhere, with signed attributes, verifies as well.
TEST_F(WrapperSigningTest, AMessageWithSignedAttributesVerifies) {
  StartHost(device_);
  // The data has to be the very content that the sample message was signed over.
  std::vector<std::uint8_t> data(samples::kSignedContent.begin(), samples::kSignedContent.end());
  std::vector<std::uint8_t> block = samples::FromHex(samples::kCliSignedSha1Hex);
  BioAPI_BIR record = RecordOver(data);
  // The record is put together by hand, so the flag must be set here. Without it Verify stops with
  // 0x08000815 before it looks at the block.
  record.Header.Type |= BioAPI_BIR_DATA_TYPE_SIGNED;
  record.SecurityBlock = {static_cast<std::uint32_t>(block.size()), block.data()};
  EXPECT_EQ(Verify(&record), 0u);
  // With signed attributes the signature covers the attributes, which carry the content's digest.
  // The record's own bytes must therefore be tied to the message for this change to be noticed.
  data[0] ^= 1;
  EXPECT_EQ(Verify(&record), 0x08000816u);
}

TEST_F(WrapperSigningTest, TheSizeQueryChangesOnlyTheSecurityBlockLength) {
  StartHost(device_);
  std::vector<std::uint8_t> data(40, 7);
  const BioAPI_BIR input = RecordOver(data);
  BioAPI_BIR output{};
  // An arbitrary length serves as a marker, so a size query that touches the data field is caught
  // below.
  output.BiometricData.Length = 1234;
  ASSERT_EQ(Sign(&input, &output), 0u);
  // The block carries the whole content plus the certificate and signature, so it is always longer
  // than the data.
  EXPECT_GT(output.SecurityBlock.Length, data.size());
  EXPECT_EQ(output.Header.Type, 0);
  EXPECT_EQ(output.Header.HeaderVersion, 0);
  EXPECT_EQ(output.BiometricData.Length, 1234u);
  EXPECT_EQ(output.BiometricData.Data, nullptr);

  // One byte less than the query asked for. The data buffer has its full size, so the block alone
  // causes the failure.
  std::vector<std::uint8_t> small_block(output.SecurityBlock.Length - 1);
  std::vector<std::uint8_t> out_data(data.size());
  BioAPI_BIR too_small = RecordOver(out_data);
  too_small.SecurityBlock = {static_cast<std::uint32_t>(small_block.size()), small_block.data()};
  EXPECT_EQ(Sign(&input, &too_small), 0x08000816u);
  // A failed call must not leave the output marked as signed.
  EXPECT_EQ(too_small.Header.Type & BioAPI_BIR_DATA_TYPE_SIGNED, 0);
  // A missing output and a missing input have different codes.
  EXPECT_EQ(Sign(&input, nullptr), 0x08000103u);
  EXPECT_EQ(Sign(nullptr, &output), 0x08000816u);
}

TEST_F(WrapperSigningTest, ARecordNoLongerVerifiesUnderAnotherOrARemovedCertificate) {
  StartHost(device_);
  std::vector<std::uint8_t> data(64, 1);
  std::vector<std::uint8_t> signed_data, block;
  const BioAPI_BIR record = SignedRecord(data, signed_data, block);
  // Naming another certificate replaces the earlier one. The record itself is untouched and still
  // carries the device's signature.
  ASSERT_EQ(InitCertificate(kSigningHost, root_), 0u);
  EXPECT_EQ(Verify(&record), 0x08000816u) << "another certificate named";
  // Naming the device again makes the same record verify without being signed anew, so what counts
  // is the certificate named at the time of the check.
  ASSERT_EQ(InitCertificate(kSigningHost, device_), 0u);
  ASSERT_EQ(Verify(&record), 0u);
  // The settings still name the certificate, but Verify looks it up in the store each time and no
  // longer finds it.
  for (const auto& entry : std::filesystem::directory_iterator(root() / "certstore" / "ROOT")) {
    std::filesystem::remove(entry.path());
  }
  EXPECT_EQ(Verify(&record), 0x08000816u) << "certificate gone from the store";
}

TEST_F(WrapperSigningTest, SigningAnEncryptedRecordCoversItsCiphertext) {
  StartHost(device_);
  std::vector<std::uint8_t> data(48, 3);
  BioAPI_BIR plain = RecordOver(data);
  BioAPI_BIR encrypted{};
  // The first call has no data buffer and reports the length needed. The second, with a buffer of
  // that length, does the encryption.
  ASSERT_EQ(wrapper().EncryptBIR(&plain, &encrypted), 0u);
  std::vector<std::uint8_t> cipher_text(encrypted.BiometricData.Length);
  encrypted.BiometricData.Data = cipher_text.data();
  ASSERT_EQ(wrapper().EncryptBIR(&plain, &encrypted), 0u);
  // The second call reports the length really written, and only those bytes are to be signed.
  cipher_text.resize(encrypted.BiometricData.Length);
  std::vector<std::uint8_t> signed_data, block;
  BioAPI_BIR record = SignedRecord(cipher_text, signed_data, block);
  // The encrypted flag is added after signing and the record still verifies, so the signature does
  // not cover the header's type.
  record.Header.Type |= BioAPI_BIR_DATA_TYPE_ENCRYPTED | BioAPI_BIR_DATA_TYPE_SIGNED;
  ASSERT_EQ(Verify(&record), 0u);
  std::vector<std::uint8_t> decrypted(signed_data.size());
  BioAPI_BIR output = RecordOver(decrypted);
  ASSERT_EQ(wrapper().DecryptBIR(&record, &output), 0u);
  // The plain data gets the same flag and block as the signed record. Only the bytes differ, and
  // the signature covers the ciphertext.
  output.Header.Type |= BioAPI_BIR_DATA_TYPE_SIGNED;
  output.SecurityBlock = record.SecurityBlock;
  EXPECT_EQ(Verify(&output), 0x08000816u);
}

TEST_F(WrapperSigningTest, CertificateAdministrationChecksItsArgumentsInOrder) {
  Provision(kSigningHost);
  Provision("ModeThree");
  LoadAs("Admin");
  // The restriction is in place before the table runs, so the "mode 3" case is refused although
  // all its arguments are right.
  ASSERT_EQ(wrapper().RestrictBSPFunction("ModeThree", 3, 0, kAdministratorText), 0u);
  auto init = TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_InitCerfificate);
  CertificateName device(device_);
  CERT_ISSUER_SERIAL_NUMBER good = device.view();
  // The serial number most significant byte first names no certificate.
  CertificateName big_endian(device_);
  // The serial is replaced before the view is made, so the view points to the new bytes. The
  // sample's 0x1001 is then passed as 10 01 and read as 0x0110.
  big_endian.serial = device_.SerialNumber();
  CERT_ISSUER_SERIAL_NUMBER wrong_order = big_endian.view();
  // The copy shares the pointers of the good view. Only its own length is set to zero, so the
  // other cases are unaffected.
  CERT_ISSUER_SERIAL_NUMBER empty_serial = good;
  empty_serial.SerialNumber.cbData = 0;
  // Each failing case departs from the good call in one respect, and the last case shows that the
  // good call succeeds. Missing and wrong administrator text share a code.
  const struct {
    const char* name;
    const char* app;
    const CERT_ISSUER_SERIAL_NUMBER* certificate;
    const char* admin;
    BioAPI_RETURN expected;
  } cases[] = {
      {"missing name", nullptr, &good, kAdministratorText, 0x08000805},
      {"missing text", kSigningHost, &good, nullptr, 0x08000804},
      {"missing certificate", kSigningHost, nullptr, kAdministratorText, 0x08000814},
      {"wrong text", kSigningHost, &good, "wrong", 0x08000804},
      {"mode 3", "ModeThree", &good, kAdministratorText, 0x08000806},
      {"serial in the wrong order", kSigningHost, &wrong_order, kAdministratorText, 0x08000814},
      {"empty serial", kSigningHost, &empty_serial, kAdministratorText, 0x08000814},
      {"named right", kSigningHost, &good, kAdministratorText, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(init(c.app, c.certificate, c.admin), c.expected) << c.name;
  auto set_end_user = TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_SetEndUserParameter);
  // An empty name gets the same code that the other export gives for a missing one.
  EXPECT_EQ(set_end_user("", &good), 0x08000805u);
  EXPECT_EQ(set_end_user(kSigningHost, nullptr), 0x08000814u);
  // A usable name whose settings were never made has its own code, distinct from that of an empty
  // name.
  EXPECT_EQ(set_end_user("NeverProvisioned", &good), 0x08000807u);
  // The certificate is still checked for an application in mode 3, which the other export turns
  // away with 0x08000806.
  EXPECT_EQ(set_end_user("ModeThree", &wrong_order), 0x08000814u);
  EXPECT_EQ(set_end_user("ModeThree", &good), 0u) << "any mode, no administrator text";
}

TEST_F(WrapperSigningTest, CertificateNamesAreStoredAsGiven) {
  Provision(kSigningHost);
  LoadAs(kSigningHost);
  ASSERT_EQ(SetEndUser(kSigningHost, device_), 0u);
  // The settings key is named by the leading kIdentityKeyLength characters of the application id,
  // so the test finds it without asking the wrapper.
  const auto identity = cryptobridge::MakeApplicationId(kSigningHost);
  cryptobridge::CRegCtrl key;
  // The key must already exist from the call above, and reading is all that is needed here.
  ASSERT_TRUE(key.Open(cryptobridge::ApplicationKeyPath(identity->substr(0, cryptobridge::kIdentityKeyLength)), false,
                       platform::registry::Access::kRead));
  auto password = cryptobridge::BuildSettingsPassword();
  ASSERT_TRUE(password);
  // The sample's serial number is 0x1001: stored least significant byte first.
  std::vector<std::uint8_t> serial(8);
  auto read = key.GetBinary(cryptobridge::kEndUserSerialValue, serial);
  ASSERT_TRUE(read);
  serial.resize(*read);
  EXPECT_EQ(serial, (std::vector<std::uint8_t>{0x01, 0x10}));
  // The serial's bytes are stored plain, while their length is kept in a second value encrypted
  // under the settings password. The two must agree.
  auto length = key.GetEncryptedInt(cryptobridge::kEndUserSerialLengthValue, {password->data(), password->size()});
  ASSERT_TRUE(length);
  EXPECT_EQ(*length, 2);
}

}  // namespace
}  // namespace torven::testing
