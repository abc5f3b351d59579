// Deep copies of call arguments and provider outputs into a message's
// storage, and their release. A copy owns every byte it points at; a block
// with a length but no bytes, or an array with a count but no elements, is
// copied as empty, so what is sent never claims bytes it does not carry.
// The release functions zero what the record holds at once and clear the
// record; the storage itself is freed (zeroed again) with the message.
// The copies raise std::bad_alloc when memory runs out.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "remotesensor/protocol/vc_storage.h"

namespace torven::remotesensor {

// A copy of one plain record (a handle, a format, a database id); null for
// a null source.
template <class T>
T* VCCopyValue(VCStorage& storage, const T* source) {
  if (source == nullptr) return nullptr;
  T* copy = storage.Allocate<T>(1);
  *copy = *source;
  return copy;
}

BioAPI_DATA VCCopyData(VCStorage& storage, const BioAPI_DATA& source);
BioAPI_BIR VCCopyBIR(VCStorage& storage, const BioAPI_BIR& source);
void VCFreeBIR(BioAPI_BIR* bir);

// By form: the 20-byte database id record, the 4-byte handle or the BIR; a
// null record stays null.
BioAPI_INPUT_BIR VCCopyInputBIR(VCStorage& storage, const BioAPI_INPUT_BIR& source);
void VCFreeInputBIR(BioAPI_INPUT_BIR* input);

BioAPI_BIR_ARRAY_POPULATION VCCopyBIRArrayPopulation(VCStorage& storage, const BioAPI_BIR_ARRAY_POPULATION& source);

// By type: the 4-byte database handle, or a member array with each BIR
// deep-copied.
BioAPI_IDENTIFY_POPULATION VCCopyIdentifyPopulation(VCStorage& storage, const BioAPI_IDENTIFY_POPULATION& source);
void VCFreeIdentifyPopulation(BioAPI_IDENTIFY_POPULATION* population);

// `count` unit list elements; null when `list` is null or `count` 0.
BioAPI_UNIT_LIST_ELEMENT* VCCopyUnitList(VCStorage& storage, const BioAPI_UNIT_LIST_ELEMENT* list,
                                         std::uint32_t count);

// A unit schema whole, with its property block deep-copied.
void VCCopyUnitSchema(VCStorage& storage, const BioAPI_UNIT_SCHEMA& source, BioAPI_UNIT_SCHEMA* target);

// A candidate with the value its pointer refers to (UUID or index).
void VCCopyCandidate(VCStorage& storage, const BioAPI_CANDIDATE& source, BioAPI_CANDIDATE* target);

// A GUI bitmap with its bitmap block.
BioAPI_GUI_BITMAP VCCopyGUIBitmap(VCStorage& storage, const BioAPI_GUI_BITMAP& source);

}  // namespace torven::remotesensor
