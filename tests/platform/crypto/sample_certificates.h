// Fixed certificates, keys and signed messages for the crypto tests. They
// were made once with the openssl command line (commands in the .cpp), so
// the values the tests expect never come from the code under test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/crypto.h"
#include "tests/support/byte_text.h"

namespace torven::platform::crypto::testing {

// Self-signed "C=JP, O=Torven Test, CN=Torven Test Root", serial C0FFEE01;
// its RSA-2048 key in PKCS#1 PEM.
extern const std::string_view kRootCertPem;
extern const std::string_view kRootKeyPem;
// "C=JP, O=Torven 試験, CN=Torven Device 0001", issued by the root, serial
// 1001; its RSA-2048 key in PKCS#8 PEM.
extern const std::string_view kDeviceCertPem;
extern const std::string_view kDeviceKeyPem;

// Messages the device signed over kSignedContent with the openssl command
// line, as hex of their DER.
extern const std::string_view kSignedContent;
extern const std::string_view kCliSignedSha1Hex;
extern const std::string_view kCliSignedSha256NoAttributesHex;
extern const std::string_view kCliSignedWithoutCertificateHex;
extern const std::string_view kCliSignedDetachedHex;

std::vector<std::uint8_t> FromHex(std::string_view hex);
using torven::testing::Bytes;

// A sample parsed (and its key attached when given); failures are reported
// as test failures.
Certificate LoadSample(std::string_view cert_pem, std::string_view key_pem = {});
Certificate RootWithKey();
Certificate DeviceWithKey();

}  // namespace torven::platform::crypto::testing
