/*
 * Signs contents with sample certificates and verifies the resulting messages, which must give
 * back the content and the signer's certificate. Messages made by the openssl command line go
 * through the same verification, so signing and verifying cannot merely agree with each other. The
 * other tests damage messages byte by byte, feed in data that is no usable signed message, and ask
 * for signatures without a key or with an unsuitable algorithm.
 */
#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "tests/platform/crypto/sample_certificates.h"

namespace torven::platform::crypto {
namespace {

using testing::Bytes;
using testing::FromHex;

void ExpectSignedBy(const VerifiedMessage& message, const Certificate& signer) {
  EXPECT_EQ(message.signer.IssuerDer(), signer.IssuerDer());
  EXPECT_EQ(message.signer.SerialNumber(), signer.SerialNumber());
  EXPECT_EQ(message.signer.Der(), signer.Der());
  // The signer comes out of the message, which carries the certificate without its key, even where
  // the caller's own certificate has one attached.
  EXPECT_FALSE(message.signer.HasPrivateKey());
}

TEST(SignedMessageTest, SignThenVerifyReturnsContentAndSigner) {
  std::vector<std::uint8_t> large(100000);
  ASSERT_TRUE(GenRandom(large));
  // Empty, tiny and large contents exercise different DER length forms: 100000 is 0x0186A0 and
  // takes three length bytes after a count byte, while short lengths fit in one byte.
  const std::vector<std::uint8_t> contents[] = {{}, {'x'}, large};
  const Certificate signers[] = {testing::DeviceWithKey(), testing::RootWithKey()};
  for (const Certificate& signer : signers) {
    for (const char* digest : {kOidSha1Rsa, kOidSha256}) {
      for (const auto& content : contents) {
        SCOPED_TRACE(signer.SubjectText() + " / " + std::to_string(content.size()));
        const auto message = SignMessage(signer, digest, content);
        ASSERT_TRUE(message) << std::hex << message.error();
        const auto verified = VerifyMessageSignature(*message);
        ASSERT_TRUE(verified) << std::hex << verified.error();
        EXPECT_EQ(verified->content, content);
        ExpectSignedBy(*verified, signer);
      }
    }
  }
}

// Every byte of the message is covered: the content by the signature, the
// signer's certificate by the caller's comparison with the one it trusts,
// the rest by strict decoding. So no single changed byte may pass as the
// content of the device's message.
TEST(SignedMessageTest, AnyChangedByteFails) {
  const Certificate device = testing::DeviceWithKey();
  // Verifying alone is not enough to pass: the certificate found in the message must also be the
  // device's, byte for byte.
  const auto passes = [&device](std::span<const std::uint8_t> message) {
    const auto verified = VerifyMessageSignature(message);
    return verified && verified->signer.Der() == device.Der();
  };
  for (const char* digest : {kOidSha1Rsa, kOidSha256}) {
    const auto message = SignMessage(device, digest, Bytes(testing::kSignedContent));
    ASSERT_TRUE(message);
    // The masks flip the lowest bit, a middle bit, the top bit and the whole byte. None is zero,
    // so the byte does change each time.
    for (const std::uint8_t mask : {0x01, 0x20, 0x80, 0xFF}) {
      for (std::size_t i = 0; i < message->size(); ++i) {
        // A fresh copy for each position keeps the damage to a single byte.
        std::vector<std::uint8_t> changed = *message;
        changed[i] ^= mask;
        EXPECT_FALSE(passes(changed)) << "byte " << i << " ^ " << int{mask};
      }
    }
    // Prefixes of one byte, two bytes, half the message and all but its last byte must fail.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, message->size() / 2, message->size() - 1}) {
      EXPECT_FALSE(passes(std::span(*message).first(cut))) << cut;
    }
    std::vector<std::uint8_t> longer = *message;
    // The signed part is untouched here, but a byte after the end of the message is still refused.
    longer.push_back(0);
    EXPECT_EQ(VerifyMessageSignature(longer).error(), kCryptEAsn1BadTag);
  }
}

TEST(SignedMessageTest, VerifiesMessagesSignedByOpenssl) {
  // Loaded without its key, as verification needs only the certificate.
  const Certificate device = testing::LoadSample(testing::kDeviceCertPem);
  for (const std::string_view hex : {testing::kCliSignedSha1Hex, testing::kCliSignedSha256NoAttributesHex}) {
    const auto verified = VerifyMessageSignature(FromHex(hex));
    ASSERT_TRUE(verified) << std::hex << verified.error();
    EXPECT_EQ(std::string(verified->content.begin(), verified->content.end()), testing::kSignedContent);
    ExpectSignedBy(*verified, device);
  }
}

TEST(SignedMessageTest, RefusesMessagesItCannotVerify) {
  const Certificate root = testing::LoadSample(testing::kRootCertPem);
  std::vector<std::uint8_t> noise(300);
  ASSERT_TRUE(GenRandom(noise));
  // The four-byte case is a sequence of indefinite length, which BER allows and DER does not. The
  // root certificate is well-formed DER but no signed message. The last two messages decode and
  // fail later, for want of content or of the signer's certificate, and so have their own errors.
  const struct {
    std::vector<std::uint8_t> message;
    Win32Error error;
  } cases[] = {
      {{}, kCryptEAsn1BadTag},
      {noise, kCryptEAsn1BadTag},
      {{0x30, 0x80, 0x00, 0x00}, kCryptEAsn1BadTag},
      {root.Der(), kCryptEAsn1BadTag},
      {FromHex(testing::kCliSignedDetachedHex), kCryptEUnexpectedMsgType},
      {FromHex(testing::kCliSignedWithoutCertificateHex), kCryptESignerNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerifyMessageSignature(c.message).error(), c.error) << c.message.size();
  }
}

TEST(SignedMessageTest, SigningNeedsAKeyAndAHash) {
  const Certificate without_key = testing::LoadSample(testing::kDeviceCertPem);
  EXPECT_EQ(SignMessage(without_key, kOidSha256, Bytes("x")).error(), kCryptENoKeyProperty);
  // This certificate has its key, so the refusals below can come only from the identifier.
  const Certificate device = testing::DeviceWithKey();
  // rsaEncryption, AES-256-CBC, MD5 with RSA, no identifier at all.
  for (const char* oid : {"1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.1.42", "1.2.840.113549.1.1.4", "sha1", "",
                          static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(SignMessage(device, oid, Bytes("x")).error(), kNteBadAlgId) << (oid ? oid : "null");
  }
}

}  // namespace
}  // namespace torven::platform::crypto
