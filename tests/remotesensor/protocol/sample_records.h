// Records with every field set to a distinct value, for the message tests.
#pragma once

#include <array>
#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven::remotesensor::testing {

// Bytes 0x10 + i of a UUID, so each UUID of a test can be told apart by `first`.
inline void FillUuid(BioAPI_UUID& uuid, std::uint8_t first) {
  for (std::uint8_t i = 0; i < 16; ++i) uuid[i] = static_cast<std::uint8_t>(first + i);
}

inline BioAPI_BIR_HEADER SampleHeader() {
  BioAPI_BIR_HEADER header{};
  header.HeaderVersion = 0x20;
  header.Type = 0x14;
  header.Format = {0x0102, 0x0304};
  header.Quality = -2;
  header.Purpose = 3;
  header.FactorsMask = 0x05060708;
  header.ProductID = {0x090A, 0x0B0C};
  header.CreationDTG = {{2026, 12, 17}, {9, 41, 59}};
  header.Subtype = 0x21;
  header.ExpirationDate = {2030, 1, 2};
  header.SBFormat = {0x0D0E, 0x0F10};
  FillUuid(header.Index, 0xA0);
  return header;
}

// A BIR whose blocks point at caller-owned bytes.
template <std::size_t N, std::size_t M>
BioAPI_BIR SampleBIR(std::array<std::uint8_t, N>& biometric, std::array<std::uint8_t, M>& security) {
  return {SampleHeader(), {N, biometric.data()}, {M, security.data()}};
}

}  // namespace torven::remotesensor::testing
