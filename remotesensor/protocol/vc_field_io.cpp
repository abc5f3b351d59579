/*
 * Holds the out-of-line parts of the field writer and reader. The writer turns schemas, lists and
 * formats into appends on the payload buffer; the reader takes the same layout back and places
 * schemas and unit lists in the message's own storage. A list travels as a uint32 count followed
 * by its elements.
 */
#include "remotesensor/protocol/vc_field_io.h"

namespace torven::remotesensor {

void VCFieldWriter::UnitSchema(const BioAPI_UNIT_SCHEMA* schema) {
  static constexpr BioAPI_UNIT_SCHEMA kNone{};
  payload_.AppendUnitSchema(schema != nullptr ? schema : &kNone);
}

void VCFieldWriter::UnitList(const BioAPI_UNIT_LIST_ELEMENT* list, std::uint32_t count) {
  // A null list goes out as count 0 even when the caller passed a larger count, so the count sent
  // matches the elements that follow.
  if (list == nullptr) count = 0;
  payload_.AppendUInt32(count);
  for (std::uint32_t i = 0; i < count; ++i) payload_.AppendUnitListElement(&list[i]);
}

void VCFieldWriter::UnitSchemas(const BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count) {
  if (schemas == nullptr) count = 0;
  payload_.AppendUInt32(count);
  for (std::uint32_t i = 0; i < count; ++i) payload_.AppendUnitSchema(&schemas[i]);
}

void VCFieldWriter::Candidates(const BioAPI_CANDIDATE* candidates, std::uint32_t count) {
  if (candidates == nullptr) count = 0;
  payload_.AppendUInt32(count);
  for (std::uint32_t i = 0; i < count; ++i) payload_.AppendCandidate(&candidates[i]);
}

void VCFieldWriter::Value(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format) {
  // Type 0x0002 with owner 0x0101 becomes 0x00020101. The cast precedes the shift so that a type
  // of 0x8000 or more does not reach the sign bit of an int.
  payload_.AppendUInt32(static_cast<std::uint32_t>(format.FormatType) << 16 | format.FormatOwner);
}

void VCFieldReader::Context() {
  std::uint32_t ignored = 0;
  in_.Read(&ignored);
}

void VCFieldReader::UnitSchema(BioAPI_UNIT_SCHEMA*& schema) {
  schema = message_.storage().Allocate<BioAPI_UNIT_SCHEMA>(1);
  message_.ReadUnitSchema(schema, in_);
}

void VCFieldReader::UnitList(BioAPI_UNIT_LIST_ELEMENT*& list, std::uint32_t& count) {
  // An element takes 8 bytes on the wire: the category, then the unit id.
  count = in_.ReadCount(sizeof(std::uint32_t) * 2);
  list = message_.storage().Allocate<BioAPI_UNIT_LIST_ELEMENT>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    in_.Read(&list[i].UnitCategory);
    in_.Read(&list[i].UnitId);
  }
}

bool VCFieldReader::Holds(std::size_t count) {
  if (in_.remaining() >= count) return true;
  in_.MarkShort();
  return false;
}

void VCFieldReader::Value(BioAPI_BIR_BIOMETRIC_DATA_FORMAT& format) {
  std::uint32_t value = 0;
  // A failed read leaves `format` as it was.
  if (!in_.Read(&value)) return;
  format.FormatOwner = static_cast<std::uint16_t>(value);
  format.FormatType = static_cast<std::uint16_t>(value >> 16);
}

}  // namespace torven::remotesensor
