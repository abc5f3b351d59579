// The relay's typed appends on CSecureBuffer: how every field of a payload
// goes onto the wire.
#include <array>
#include <cstring>
#include <type_traits>

#include "common/secure_buffer/secure_buffer.h"
#include "remotesensor/protocol/vc_record_layout.h"

namespace torven {

namespace {

// Writes `value` little-endian at `at` (a byte array as it is).
template <class T>
void Put(std::uint8_t* at, const T& value) {
  // A byte array such as a UUID keeps its memory order. Integers are shifted out byte by byte
  // instead, so the result does not depend on the host's byte order.
  if constexpr (std::is_array_v<T>) {
    std::memcpy(at, value, sizeof(T));
  } else {
    // Going through the unsigned type keeps the bit pattern of negative values. A 4-byte
    // 0x01020304 is written as 04 03 02 01.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(bits >> 8 * i);
  }
}

// The type of the field fixes its width on the wire: widening a record member changes the format
// for both ends.
template <class T>
void AppendField(CSecureBuffer& buffer, const T& value) {
  std::array<std::uint8_t, sizeof(T)> bytes;
  Put(bytes.data(), value);
  buffer.Append(bytes.data(), bytes.size());
}

// The length a block is written with: 0 unless its bytes are there.
std::uint32_t WrittenLength(const BioAPI_DATA& data) { return data.Data != nullptr ? data.Length : 0; }

// `count` must not exceed 64, because the bytes are read from a table of that size; a wider filler
// needs a larger table.
void AppendZeros(CSecureBuffer& buffer, std::size_t count) {
  static constexpr std::array<std::uint8_t, 64> kZeros{};
  buffer.Append(kZeros.data(), count);
}

}  // namespace

void CSecureBuffer::AppendUInt8(std::uint8_t value) { Append(&value, 1); }

void CSecureBuffer::AppendUInt32(std::uint32_t value) { AppendField(*this, value); }

// A null argument adds no bytes, here and in the appends below, which would shift every later
// field for the receiver. Callers that hold a null nested pointer therefore write a placeholder of
// the same width themselves.
void CSecureBuffer::AppendUUID(const BioAPI_UUID* uuid) {
  if (uuid != nullptr) Append(*uuid, sizeof(BioAPI_UUID));
}

void CSecureBuffer::AppendUnitListElement(const BioAPI_UNIT_LIST_ELEMENT* element) {
  if (element == nullptr) return;
  AppendUInt32(element->UnitCategory);
  AppendUInt32(element->UnitId);
}

// The four-byte length comes first and always matches the bytes after it: a null Data with Length
// 10 goes out as length 0 and nothing more.
void CSecureBuffer::AppendData(const BioAPI_DATA* data) {
  if (data == nullptr) return;
  const std::uint32_t length = WrittenLength(*data);
  AppendUInt32(length);
  Append(data->Data, length);
}

void CSecureBuffer::AppendString(const BioAPI_STRING* text) {
  if (text != nullptr) Append(*text, sizeof(BioAPI_STRING));
}

// The fields are placed at the offsets that CVCData::ReadBIRHeader also uses, so a layout change
// must reach both ends together. The image starts zeroed, so a byte that no field covers goes out
// as zero and not as stack contents.
void CSecureBuffer::AppendBIRHeader(const BioAPI_BIR_HEADER* header) {
  if (header == nullptr) return;
  std::array<std::uint8_t, remotesensor::kBIRHeaderImageSize> image{};
  remotesensor::ForEachBIRHeaderField(*header, [&](std::size_t offset, const auto& field) {
    Put(image.data() + offset, field);
  });
  Append(image.data(), image.size());
  platform::SecureWipe(image.data(), image.size());
}

void CSecureBuffer::AppendBIR(const BioAPI_BIR* bir) {
  if (bir == nullptr) return;
  AppendBIRHeader(&bir->Header);
  AppendData(&bir->BiometricData);
  AppendData(&bir->SecurityBlock);
}

// The form byte tells the reader which record follows, so each known form writes its whole record
// even when the pointer is null. An unknown form is the form byte alone.
void CSecureBuffer::AppendInputBIR(const BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return;
  AppendUInt8(input->Form);
  switch (input->Form) {
    case BioAPI_DATABASE_ID_INPUT:
      if (const BioAPI_DBBIR_ID* id = input->InputBIR.BIRinDb) {
        AppendUInt32(static_cast<std::uint32_t>(id->DbHandle));
        AppendUUID(&id->KeyValue);
      } else {
        // Stands for the 4-byte database handle and the 16-byte key, the 20 bytes that
        // ReadInputBIR requires for this form.
        AppendZeros(*this, 20);
      }
      break;
    case BioAPI_BIR_HANDLE_INPUT:
      AppendUInt32(input->InputBIR.BIRinBSP ? static_cast<std::uint32_t>(*input->InputBIR.BIRinBSP) : 0);
      break;
    case BioAPI_FULLBIR_INPUT: {
      // A missing record goes as an empty one, so the peer does not read the
      // next fields as a record.
      static constexpr BioAPI_BIR kEmpty{};
      AppendBIR(input->InputBIR.BIR ? input->InputBIR.BIR : &kEmpty);
      break;
    }
    default:
      break;
  }
}

// With no Members the count goes as 0 whatever NumberOfMembers says, so the loop touches nothing
// and the reader expects no records.
void CSecureBuffer::AppendBIRArrayPopulation(const BioAPI_BIR_ARRAY_POPULATION* population) {
  if (population == nullptr) return;
  const std::uint32_t count = population->Members != nullptr ? population->NumberOfMembers : 0;
  AppendUInt32(count);
  for (std::uint32_t i = 0; i < count; ++i) AppendBIR(&population->Members[i]);
}

void CSecureBuffer::AppendIdentifyPopulation(const BioAPI_IDENTIFY_POPULATION* population) {
  if (population == nullptr) return;
  AppendUInt8(population->Type);
  switch (population->Type) {
    case BioAPI_DB_TYPE:
      AppendUInt32(population->BIRs.BIRDataBase ? static_cast<std::uint32_t>(*population->BIRs.BIRDataBase) : 0);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE: {
      static constexpr BioAPI_BIR_ARRAY_POPULATION kEmpty{};
      // A null array still sends a count of 0; without it the reader would take the next field for
      // the count.
      AppendBIRArrayPopulation(population->BIRs.BIRArray ? population->BIRs.BIRArray : &kEmpty);
      break;
    }
    default:
      break;
  }
}

// The false match rate follows the value for every type, so the size depends on the type: 1 + 16 +
// 4 = 21 bytes for a database entry, 1 + 4 + 4 = 9 for an array index and 5 for an unknown type.
void CSecureBuffer::AppendCandidate(const BioAPI_CANDIDATE* candidate) {
  if (candidate == nullptr) return;
  AppendUInt8(candidate->Type);
  switch (candidate->Type) {
    case BioAPI_DB_TYPE:
      if (candidate->BIR.BIRInDataBase) {
        AppendUUID(candidate->BIR.BIRInDataBase);
      } else {
        AppendZeros(*this, sizeof(BioAPI_UUID));
      }
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      AppendUInt32(candidate->BIR.BIRInArray ? *candidate->BIR.BIRInArray : 0);
      break;
    default:
      break;
  }
  AppendUInt32(static_cast<std::uint32_t>(candidate->FMRAchieved));
}

void CSecureBuffer::AppendGUIBitmap(const BioAPI_GUI_BITMAP* bitmap) {
  if (bitmap == nullptr) return;
  AppendUInt32(bitmap->Width);
  AppendUInt32(bitmap->Height);
  AppendData(&bitmap->Bitmap);
}

// The property length appears twice when it is not 0: once among the fixed fields, then again in
// front of the bytes. A 10-byte property thus adds 14 bytes after the fixed part, and an empty one
// adds none.
void CSecureBuffer::AppendUnitSchema(const BioAPI_UNIT_SCHEMA* schema) {
  if (schema == nullptr) return;
  const std::uint32_t property_length = WrittenLength(schema->UnitProperty);
  remotesensor::ForEachUnitSchemaField(*schema, [&](const auto& item) {
    using Item = std::remove_cvref_t<decltype(item)>;
    if constexpr (std::is_same_v<Item, remotesensor::Filler>) {
      AppendZeros(*this, item.width);
    } else if constexpr (std::is_same_v<Item, remotesensor::PropertyLength>) {
      AppendUInt32(property_length);
    } else {
      AppendField(*this, item);
    }
  });
  if (property_length != 0) AppendData(&schema->UnitProperty);
}

}  // namespace torven
