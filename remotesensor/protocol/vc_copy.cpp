/*
 * Copies BioAPI records from the outside in: a population copies its BIRs, a BIR its two blocks,
 * and VCCopyData the bytes, all into the VCStorage passed along. Form or Type selects which
 * pointer is followed, both when copying and when releasing, so neither may change in between.
 * Releasing walks the same tree to zero the contents early, but hands no memory back to the
 * storage.
 */
#include "remotesensor/protocol/vc_copy.h"

#include <cstring>

#include "platform/secure_bytes.h"

namespace torven::remotesensor {

namespace {

template <class T>
void Wipe(T* record) {
  if (record != nullptr) platform::SecureWipe(record, sizeof(T));
}

// Length must still be the length that was copied, since it sets how many bytes are zeroed.
// Clearing the record afterwards makes a second release harmless.
void FreeData(BioAPI_DATA* data) {
  if (data->Data != nullptr) platform::SecureWipe(data->Data, data->Length);
  *data = {};
}

}  // namespace

BioAPI_DATA VCCopyData(VCStorage& storage, const BioAPI_DATA& source) {
  if (source.Data == nullptr || source.Length == 0) return {};
  return {source.Length, storage.Copy(source.Data, source.Length)};
}

// The header is copied by value, while both blocks get bytes of their own, so the copy does not
// depend on the source's lifetime.
BioAPI_BIR VCCopyBIR(VCStorage& storage, const BioAPI_BIR& source) {
  return {source.Header, VCCopyData(storage, source.BiometricData), VCCopyData(storage, source.SecurityBlock)};
}

// The blocks go first, while their pointers and lengths are intact; FreeData clears those itself,
// which leaves just the header to wipe.
void VCFreeBIR(BioAPI_BIR* bir) {
  if (bir == nullptr) return;
  FreeData(&bir->BiometricData);
  FreeData(&bir->SecurityBlock);
  Wipe(&bir->Header);
}

BioAPI_INPUT_BIR VCCopyInputBIR(VCStorage& storage, const BioAPI_INPUT_BIR& source) {
  // Starting from an empty record leaves the pointer null for an unknown form or a null source,
  // while the form itself is still carried over.
  BioAPI_INPUT_BIR copy{};
  copy.Form = source.Form;
  switch (source.Form) {
    case BioAPI_DATABASE_ID_INPUT:
      copy.InputBIR.BIRinDb = VCCopyValue(storage, source.InputBIR.BIRinDb);
      break;
    case BioAPI_BIR_HANDLE_INPUT:
      copy.InputBIR.BIRinBSP = VCCopyValue(storage, source.InputBIR.BIRinBSP);
      break;
    case BioAPI_FULLBIR_INPUT:
      if (source.InputBIR.BIR != nullptr) {
        // The BIR record needs a place in the storage too, as the input holds a pointer to it and
        // not the record itself.
        BioAPI_BIR* bir = storage.Allocate<BioAPI_BIR>(1);
        *bir = VCCopyBIR(storage, *source.InputBIR.BIR);
        copy.InputBIR.BIR = bir;
      }
      break;
    default:
      break;
  }
  return copy;
}

void VCFreeInputBIR(BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return;
  // Must run before the record is cleared, because Form says which pointer is in use and how much
  // lies behind it. A null pointer is accepted in each case.
  switch (input->Form) {
    case BioAPI_DATABASE_ID_INPUT:
      Wipe(input->InputBIR.BIRinDb);
      break;
    case BioAPI_BIR_HANDLE_INPUT:
      Wipe(input->InputBIR.BIRinBSP);
      break;
    case BioAPI_FULLBIR_INPUT:
      VCFreeBIR(input->InputBIR.BIR);
      break;
    default:
      break;
  }
  *input = {};
}

BioAPI_BIR_ARRAY_POPULATION VCCopyBIRArrayPopulation(VCStorage& storage, const BioAPI_BIR_ARRAY_POPULATION& source) {
  // Keeps count and pointer in step: a copy with a nonzero count has its Members, which the
  // release loop relies on.
  if (source.Members == nullptr || source.NumberOfMembers == 0) return {};
  BioAPI_BIR* members = storage.Allocate<BioAPI_BIR>(source.NumberOfMembers);
  for (std::uint32_t i = 0; i < source.NumberOfMembers; ++i) members[i] = VCCopyBIR(storage, source.Members[i]);
  return {source.NumberOfMembers, members};
}

BioAPI_IDENTIFY_POPULATION VCCopyIdentifyPopulation(VCStorage& storage, const BioAPI_IDENTIFY_POPULATION& source) {
  BioAPI_IDENTIFY_POPULATION copy{};
  copy.Type = source.Type;
  switch (source.Type) {
    case BioAPI_DB_TYPE:
      copy.BIRs.BIRDataBase = VCCopyValue(storage, source.BIRs.BIRDataBase);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      if (source.BIRs.BIRArray != nullptr) {
        BioAPI_BIR_ARRAY_POPULATION* array = storage.Allocate<BioAPI_BIR_ARRAY_POPULATION>(1);
        *array = VCCopyBIRArrayPopulation(storage, *source.BIRs.BIRArray);
        copy.BIRs.BIRArray = array;
      }
      break;
    default:
      break;
  }
  return copy;
}

void VCFreeIdentifyPopulation(BioAPI_IDENTIFY_POPULATION* population) {
  if (population == nullptr) return;
  switch (population->Type) {
    case BioAPI_DB_TYPE:
      Wipe(population->BIRs.BIRDataBase);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      if (BioAPI_BIR_ARRAY_POPULATION* array = population->BIRs.BIRArray) {
        // The members are wiped before the array record is cleared, since that record holds the
        // only count and pointer used to reach them.
        for (std::uint32_t i = 0; i < array->NumberOfMembers; ++i) VCFreeBIR(&array->Members[i]);
        *array = {};
      }
      break;
    default:
      break;
  }
  *population = {};
}

BioAPI_UNIT_LIST_ELEMENT* VCCopyUnitList(VCStorage& storage, const BioAPI_UNIT_LIST_ELEMENT* list,
                                         std::uint32_t count) {
  if (list == nullptr || count == 0) return nullptr;
  auto* copy = storage.Allocate<BioAPI_UNIT_LIST_ELEMENT>(count);
  for (std::uint32_t i = 0; i < count; ++i) copy[i] = list[i];
  return copy;
}

void VCCopyUnitSchema(VCStorage& storage, const BioAPI_UNIT_SCHEMA& source, BioAPI_UNIT_SCHEMA* target) {
  *target = source;
  // The assignment above also copied the source's property pointer; this replaces it with a block
  // owned by the storage.
  target->UnitProperty = VCCopyData(storage, source.UnitProperty);
}

void VCCopyCandidate(VCStorage& storage, const BioAPI_CANDIDATE& source, BioAPI_CANDIDATE* target) {
  *target = {};
  target->Type = source.Type;
  target->FMRAchieved = source.FMRAchieved;
  switch (source.Type) {
    case BioAPI_DB_TYPE:
      // Unlike the input BIR and population copies, this allocates the value even when the source
      // pointer is null, so a candidate of a known type ends up with a pointer to follow. The
      // value is filled in just when the source has one.
      target->BIR.BIRInDataBase = storage.Allocate<BioAPI_UUID>(1);
      if (source.BIR.BIRInDataBase != nullptr) std::memcpy(*target->BIR.BIRInDataBase, *source.BIR.BIRInDataBase, 16);
      break;
    case BioAPI_ARRAY_TYPE:
    case BioAPI_PRESET_ARRAY_TYPE:
      target->BIR.BIRInArray = storage.Allocate<std::uint32_t>(1);
      if (source.BIR.BIRInArray != nullptr) *target->BIR.BIRInArray = *source.BIR.BIRInArray;
      break;
    default:
      break;
  }
}

BioAPI_GUI_BITMAP VCCopyGUIBitmap(VCStorage& storage, const BioAPI_GUI_BITMAP& source) {
  return {source.Width, source.Height, VCCopyData(storage, source.Bitmap)};
}

}  // namespace torven::remotesensor
