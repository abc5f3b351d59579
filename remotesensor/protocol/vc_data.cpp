/*
 * Rebuilds composite BioAPI fields from a payload, taking them in the order in which the
 * CSecureBuffer appends write them. The readers share one VCReader, which moves forward through
 * the payload and keeps the verdict, so they return nothing and ReadFields reports the outcome at
 * the end. Nested readers work from the outside in, with a population reading BIRs and a BIR its
 * header and two blocks. Whatever a pointer refers to is placed in storage_, and an append and its
 * reader must change together.
 */
#include "remotesensor/protocol/vc_data.h"

#include <type_traits>

#include "remotesensor/protocol/vc_record_layout.h"

namespace torven::remotesensor {

namespace {

// The fewest wire bytes of one array element: a BIR is its header image and
// two empty blocks; a candidate of an unknown type its type and FMR.
constexpr std::size_t kSmallestBIR = kBIRHeaderImageSize + 4 + 4;
// Has to remain a lower bound on what AppendCandidate writes; known types add 4 or 16 bytes to it.
constexpr std::size_t kSmallestCandidate = 1 + 4;

}  // namespace

// Must come before any other append of a reply, as it empties the buffer.
void CVCData::BeginReply(CSecureBuffer& payload) const {
  payload.Clear();
  payload.AppendUInt32(result);
}

void CVCData::ReadData(BioAPI_DATA* target, VCReader& in) {
  std::uint32_t length = 0;
  // With no length to read, the target keeps what it held; it is not set to empty.
  if (!in.Read(&length)) return;
  // A block whose bytes are not all there reads as empty: a length without
  // bytes would make the receiver read past them.
  const std::span<const std::uint8_t> bytes = length != 0 ? in.Take(length) : std::span<const std::uint8_t>{};
  if (bytes.empty()) {
    *target = {};
    return;
  }
  *target = {length, storage_.Copy(bytes.data(), bytes.size())};
}

void CVCData::ReadBIRHeader(BioAPI_BIR_HEADER* target, VCReader& in) {
  const std::span<const std::uint8_t> image = in.Take(kBIRHeaderImageSize);
  // The header is taken whole or not at all, so a cut-off image leaves every field as it was.
  if (image.empty()) return;
  ForEachBIRHeaderField(*target, [&](std::size_t offset, auto& field) { LoadField(image.data() + offset, &field); });
}

void CVCData::ReadBIR(BioAPI_BIR* target, VCReader& in) {
  ReadBIRHeader(&target->Header, in);
  ReadData(&target->BiometricData, in);
  ReadData(&target->SecurityBlock, in);
}

void CVCData::ReadInputBIR(BioAPI_INPUT_BIR* target, VCReader& in) {
  in.Read(&target->Form);
  switch (target->Form) {
    case BioAPI_DATABASE_ID_INPUT:
      // Checks for handle and key together, before allocating. With 10 bytes left, the handle
      // would be read and the key cut off; instead the payload is marked short and the pointer
      // stays as it was.
      if (in.remaining() < 20) {
        in.MarkShort();
        return;
      }
      target->InputBIR.BIRinDb = storage_.Allocate<BioAPI_DBBIR_ID>(1);
      in.Read(&target->InputBIR.BIRinDb->DbHandle);
      in.Read(&target->InputBIR.BIRinDb->KeyValue);
      break;
    case BioAPI_BIR_HANDLE_INPUT:
      target->InputBIR.BIRinBSP = storage_.Allocate<BioAPI_BIR_HANDLE>(1);
      in.Read(target->InputBIR.BIRinBSP);
      break;
    case BioAPI_FULLBIR_INPUT:
      target->InputBIR.BIR = storage_.Allocate<BioAPI_BIR>(1);
      ReadBIR(target->InputBIR.BIR, in);
      break;
    default:
      break;
  }
}

void CVCData::ReadUnitSchema(BioAPI_UNIT_SCHEMA* target, VCReader& in) {
  std::uint32_t property_length = 0;
  // `auto&&` lets one visitor accept both the real fields, which are written through, and the
  // filler and length markers.
  ForEachUnitSchemaField(*target, [&](auto&& item) {
    using Item = std::remove_cvref_t<decltype(item)>;
    if constexpr (std::is_same_v<Item, Filler>) {
      in.SkipFiller(item.width);
    } else if constexpr (std::is_same_v<Item, PropertyLength>) {
      in.Read(&property_length);
    } else {
      in.Read(&item);
    }
  });
  // Drops any earlier property, so that a length of 0 leaves the schema with none.
  target->UnitProperty = {};
  // The first length merely says whether a block follows; ReadData then takes the block's own
  // length. Reading a block after a 0 would take the bytes of the next schema for a length.
  if (property_length != 0) ReadData(&target->UnitProperty, in);
}

void CVCData::ReadBIRArrayPopulation(BioAPI_BIR_ARRAY_POPULATION* target, VCReader& in) {
  const std::uint32_t count = in.ReadCount(kSmallestBIR);
  target->NumberOfMembers = count;
  // The members are allocated in one piece from the count that ReadCount returned, not from a raw
  // number in the payload.
  target->Members = storage_.Allocate<BioAPI_BIR>(count);
  for (std::uint32_t i = 0; i < count; ++i) ReadBIR(&target->Members[i], in);
}

void CVCData::ReadIdentifyPopulation(BioAPI_IDENTIFY_POPULATION* target, VCReader& in) {
  in.Read(&target->Type);
  switch (target->Type) {
    case BioAPI_DB_TYPE:
      // The slot is allocated before the read, so the pointer is set even if the payload ends
      // here.
      target->BIRs.BIRDataBase = storage_.Allocate<BioAPI_DB_HANDLE>(1);
      in.Read(target->BIRs.BIRDataBase);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      target->BIRs.BIRArray = storage_.Allocate<BioAPI_BIR_ARRAY_POPULATION>(1);
      ReadBIRArrayPopulation(target->BIRs.BIRArray, in);
      break;
    default:
      break;
  }
}

void CVCData::ReadCandidate(BioAPI_CANDIDATE* target, VCReader& in) {
  in.Read(&target->Type);
  switch (target->Type) {
    case BioAPI_DB_TYPE:
      target->BIR.BIRInDataBase = storage_.Allocate<BioAPI_UUID>(1);
      in.Read(target->BIR.BIRInDataBase);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      target->BIR.BIRInArray = storage_.Allocate<std::uint32_t>(1);
      in.Read(target->BIR.BIRInArray);
      break;
    default:
      break;
  }
  // Read for unknown types too, where it directly follows the type byte, just as AppendCandidate
  // writes it.
  in.Read(&target->FMRAchieved);
}

void CVCData::ReadGUIBitmap(BioAPI_GUI_BITMAP* target, VCReader& in) {
  in.Read(&target->Width);
  in.Read(&target->Height);
  ReadData(&target->Bitmap, in);
}

void CVCData::ReadUnitSchemas(BioAPI_UNIT_SCHEMA** schemas, std::uint32_t* count, VCReader& in) {
  *count = in.ReadCount(kUnitSchemaWireSize);
  *schemas = storage_.Allocate<BioAPI_UNIT_SCHEMA>(*count);
  // Schemas vary in length because of their properties, so they must be read one after another and
  // cannot be indexed by size.
  for (std::uint32_t i = 0; i < *count; ++i) ReadUnitSchema(&(*schemas)[i], in);
}

void CVCData::ReadCandidates(BioAPI_CANDIDATE** candidates, std::uint32_t* count, VCReader& in) {
  *count = in.ReadCount(kSmallestCandidate);
  *candidates = storage_.Allocate<BioAPI_CANDIDATE>(*count);
  for (std::uint32_t i = 0; i < *count; ++i) ReadCandidate(&(*candidates)[i], in);
}

}  // namespace torven::remotesensor
