// The certificate operations of the wrapper's cryptography (CCrypt's
// certificate lookup and signed messages) over the platform's certificate
// store "ROOT" (only administrators can add to it) and its PKCS#7 messages.
//
// A certificate is named by a CERT_ISSUER_SERIAL_NUMBER: the issuer's DER
// and the serial number as CryptoAPI integer blobs hold it, least
// significant byte first. The settings store that blob unchanged, and the
// installer writes it in the same order; the lookup reverses it for the
// store, which takes serial numbers most significant byte first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "common/secure_buffer/secure_buffer.h"
#include "platform/crypto.h"
#include "platform/result.h"

namespace torven::cryptobridge {

// The certificate named, with its private key when the store holds one. 87
// for a missing record or blob, kCryptENotFound when the store has none.
platform::Result<platform::crypto::Certificate> FindCertificate(const CERT_ISSUER_SERIAL_NUMBER* name);

// `content` signed by the named certificate as one attached PKCS#7 message
// (SHA-1 with RSA, the certificate included). The message is no secret;
// the caller owns it.
platform::Result<std::vector<std::uint8_t>> SignMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                                        std::span<const std::uint8_t> content);

// The content of `message` when its first signer is the named certificate
// (which must still be in the store) and the signature holds; the content
// wipes itself.
platform::Result<CSecureBuffer> VerifyMessage(const CERT_ISSUER_SERIAL_NUMBER* name,
                                              std::span<const std::uint8_t> message);

// The serial number as the store takes it from a CryptoAPI integer blob,
// and back.
std::vector<std::uint8_t> ReverseBytes(std::span<const std::uint8_t> bytes);

}  // namespace torven::cryptobridge
