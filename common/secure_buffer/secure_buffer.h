// CSecureBuffer: the byte buffer in which the biometric modules hold key
// material, plaintext, ciphertext, digests and signed messages while they
// need them. Whenever it gives bytes up (destruction, clearing, assignment,
// or the old block left behind when it grows) they are zeroed first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "platform/secure_bytes.h"

namespace torven {

class CSecureBuffer {
 public:
  CSecureBuffer() = default;
  // `count` zero bytes (no storage for 0).
  explicit CSecureBuffer(std::size_t count);
  // `count` bytes, zero-filled, then `bytes` copied in when it is not null.
  CSecureBuffer(const void* bytes, std::size_t count);
  CSecureBuffer(const CSecureBuffer& other) = default;
  CSecureBuffer& operator=(const CSecureBuffer& other);
  // Virtual so that buffers held through a base pointer are wiped too.
  virtual ~CSecureBuffer() = default;

  // Zeroes the content and empties the buffer; the storage stays for reuse.
  void Clear();
  // Appends `count` bytes (nothing when `bytes` is null); growth wipes the old block.
  void Append(const void* bytes, std::size_t count);

  // The remote sensor relay's typed appends, little-endian, each at the end
  // of the buffer; a null record appends nothing. They are defined by the
  // relay's message library (remotesensor/protocol), which their callers link.
  // A data block with a length but no bytes is written with length 0, so the
  // peer never reads later fields as its bytes.
  void AppendUInt8(std::uint8_t value);
  void AppendUInt32(std::uint32_t value);
  void AppendUUID(const BioAPI_UUID* uuid);
  void AppendUnitListElement(const BioAPI_UNIT_LIST_ELEMENT* element);
  void AppendData(const BioAPI_DATA* data);
  void AppendString(const BioAPI_STRING* text);
  void AppendBIRHeader(const BioAPI_BIR_HEADER* header);
  void AppendBIR(const BioAPI_BIR* bir);
  void AppendInputBIR(const BioAPI_INPUT_BIR* input);
  void AppendBIRArrayPopulation(const BioAPI_BIR_ARRAY_POPULATION* population);
  void AppendIdentifyPopulation(const BioAPI_IDENTIFY_POPULATION* population);
  void AppendCandidate(const BioAPI_CANDIDATE* candidate);
  void AppendGUIBitmap(const BioAPI_GUI_BITMAP* bitmap);
  void AppendUnitSchema(const BioAPI_UNIT_SCHEMA* schema);

  std::uint8_t* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  // The allocator zeroes every block before it is freed.
  platform::SecureBytes bytes_;
};

}  // namespace torven
