// BirHolder: the BioAPI record a credential holds, exactly as the service
// provider handed it out (its data is the security wrapper's ciphertext and
// is never opened), and its serialized form:
//
//   L (4)  header (48)  D (4)  data (D)  S (4)  security block (S)
//
// all integers little-endian, L = 56 + D + S, the header written field by
// field without the in-memory alignment gaps. The record's two Data
// pointers always point into the holder's own wiping arrays (null when a
// block is empty), which are zeroed when the holder goes.
#pragma once

#include <memory>

#include "bioapi/bioapi_types.h"
#include "common/wiping/secure_array.h"
#include "platform/com/hresult.h"
#include "platform/com/stream.h"

namespace torven::MHub {

// Offset of D in the serialized record, and so the least L can be.
inline constexpr std::uint32_t kSerializedBirFixedBytes = 56;

// The 22 header fields in order, one stream call each.
com::HRESULT WriteBirHeader(com::IStream* stream, const BioAPI_BIR_HEADER& header);
com::HRESULT ReadBirHeader(com::IStream* stream, BioAPI_BIR_HEADER* header);

class BirHolder {
 public:
  // An all-zero header and two empty blocks.
  BirHolder() = default;
  BirHolder(const BirHolder&) = delete;
  BirHolder& operator=(const BirHolder&) = delete;

  // A copy of `bir` (header and both blocks) in *holder; E_OUTOFMEMORY, and
  // *holder untouched, when memory is short.
  static com::HRESULT Copy(const BioAPI_BIR& bir, std::unique_ptr<BirHolder>* holder);

  // Reads one serialized record from `stream` into a new holder, given in
  // *holder only when the whole record was read. A stream that ends early,
  // or a D or S beyond the bytes left, gives 0x80070026 before anything is
  // allocated; an L other than 56 + D + S gives HRESULT_FROM_WIN32(13).
  static com::HRESULT ReadSerializedBir(com::IStream* stream, std::unique_ptr<BirHolder>* holder);

  // Writes the serialized record; the first failing write ends it.
  com::HRESULT WriteSerializedBir(com::IStream* stream) const;
  // The bytes WriteSerializedBir writes: L and the L bytes it counts.
  std::uint64_t SerializedSize() const {
    return std::uint64_t{4} + kSerializedBirFixedBytes + bir_.BiometricData.Length + bir_.SecurityBlock.Length;
  }

  const BioAPI_BIR& bir() const { return bir_; }
  BioAPI_BIR_HEADER& header() { return bir_.Header; }

 private:
  // Makes `array` hold `bytes` (`size` of them) and `block` describe it.
  [[nodiscard]] bool Fill(SecureArray& array, BioAPI_DATA& block, const void* bytes, std::uint32_t size);
  // Reads one length-prefixed block into the empty `array`.
  com::HRESULT ReadBlock(com::IStream* stream, SecureArray& array, BioAPI_DATA& block);

  BioAPI_BIR bir_{};
  SecureArray data_;
  SecureArray security_block_;
};

}  // namespace torven::MHub
