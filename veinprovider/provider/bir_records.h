// The provider's in-memory BIR records: clearing, wiping, deep copies,
// header filling and the format test that every record-producing routine
// uses. Data and security blocks live in malloc'd memory, so a record's
// blocks can be handed to a caller (who frees them with BioSPI_Free).
// Every record the provider drops is wiped first.
#pragma once

#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

// Zeroes the whole record (without freeing anything).
void ClearBir(BioAPI_BIR& bir);

// Zeroes the header; zero-fills, frees and forgets both blocks.
void WipeBir(BioAPI_BIR& bir);

// Copies the header and both blocks into fresh allocations (a block of
// length 0 is copied as empty). False, with `destination` wiped, when a
// block has a length but no data or an allocation fails.
[[nodiscard]] bool DeepCopyBir(BioAPI_BIR& destination, const BioAPI_BIR& source);

// Gives the record a fresh copy of `bytes` as its biometric data (the old
// data wiped). False when the allocation fails.
[[nodiscard]] bool AttachBirData(BioAPI_BIR& bir, std::span<const std::uint8_t> bytes);

// Header version 0x20, the data type and purpose, the given format (or the
// provider's default), quality 100, the finger-vein factor, product and
// security-block formats equal to the format, the local creation time.
void FillBirHeader(BioAPI_BIR_HEADER& header, BioAPI_BIR_DATA_TYPE data_type, BioAPI_BIR_PURPOSE purpose,
                   const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format);

// True when owner and type equal an entry of the provider's format table.
bool IsSupportedFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format);

// True when the data type names more than one processing level (raw,
// intermediate, processed): no valid record does.
bool HasMixedProcessingLevels(BioAPI_BIR_DATA_TYPE type);

// A record the provider owns: wiped when it goes.
class OwnedBir {
 public:
  OwnedBir() { ClearBir(bir_); }
  ~OwnedBir() { WipeBir(bir_); }
  OwnedBir(OwnedBir&& other) noexcept : bir_(other.bir_) { ClearBir(other.bir_); }
  OwnedBir& operator=(OwnedBir&& other) noexcept {
    if (this != &other) {
      WipeBir(bir_);
      bir_ = other.bir_;
      ClearBir(other.bir_);
    }
    return *this;
  }
  OwnedBir(const OwnedBir&) = delete;
  OwnedBir& operator=(const OwnedBir&) = delete;

  BioAPI_BIR& get() { return bir_; }
  const BioAPI_BIR& get() const { return bir_; }

 private:
  BioAPI_BIR bir_;
};

}  // namespace torven::veinprovider
