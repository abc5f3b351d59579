// A spying service provider for the relay client fuzz targets: every entry
// point checks the records, blocks and counts it is given (aborting on one
// that could not come from a whole request), and hands out blocks that the
// fuzz target expects back through BioSPI_Free.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <algorithm>
#include <map>

#include "bioapi/biospi.h"

namespace {

// Held by Hand, RelaySpy_Outstanding and BioSPI_Free for their access to the map, so calls on
// different threads see one consistent set of blocks.
std::mutex blocks_mutex;
// The key is the block's address and the value the size asked for, which BioSPI_Free uses to know
// how many bytes to inspect.
std::map<void*, std::size_t> blocks;  // handed out, not yet back

// Aborts in every build, unlike assert, which NDEBUG removes, so a broken rule ends the fuzz run
// as a crash.
void Check(bool holds) {
  if (!holds) std::abort();
}

// Allocates a block and records it as outstanding until BioSPI_Free takes it back. A request for 0
// bytes still allocates one, so the pointer is non-null and distinct, but records 0, so no byte of
// it is inspected later.
void* Hand(std::size_t size) {
  void* block = std::calloc(1, size == 0 ? 1 : size);
  Check(block != nullptr);
  // Overwrites calloc's zeros with a nonzero pattern. Without it, a block that was never wiped
  // would still pass the all-zero check in BioSPI_Free.
  std::memset(block, 0x5A, size);
  std::lock_guard guard(blocks_mutex);
  blocks.emplace(block, size);
  return block;
}

// Null passes as an absent optional argument, so entry points that require data test the pointer
// themselves. A length of 0 passes with any Data pointer.
void CheckData(const BioAPI_DATA* data) {
  if (data == nullptr) return;
  Check(data->Length == 0 || data->Data != nullptr);
  // The block must hold its length: ASan reports a short one here.
  if (data->Length != 0) (void)*static_cast<const volatile std::uint8_t*>(static_cast<const std::uint8_t*>(data->Data) + data->Length - 1);
}

// Requires a record, then checks its two variable-length blocks; the header is not examined.
void CheckBir(const BioAPI_BIR* bir) {
  Check(bir != nullptr);
  CheckData(&bir->BiometricData);
  CheckData(&bir->SecurityBlock);
}

// Null passes here too: callers such as BioSPI_Process, which need an input, reject null before
// calling.
void CheckInput(const BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return;
  // Form says which InputBIR member is meaningful, so just that one is read. Other Form values
  // pass unchecked.
  switch (input->Form) {
    case BioAPI_DATABASE_ID_INPUT: Check(input->InputBIR.BIRinDb != nullptr); break;
    case BioAPI_BIR_HANDLE_INPUT: Check(input->InputBIR.BIRinBSP != nullptr); break;
    case BioAPI_FULLBIR_INPUT: CheckBir(input->InputBIR.BIR); break;
    default: break;
  }
}

void CheckPopulation(const BioAPI_IDENTIFY_POPULATION* population) {
  Check(population != nullptr);
  if (population->Type == BioAPI_DB_TYPE) Check(population->BIRs.BIRDataBase != nullptr);
  // Leaves before BIRArray is read unless the population is one of the two array types; a database
  // population has only its database pointer checked.
  if (population->Type != BioAPI_ARRAY_TYPE && population->Type != BioAPI_PRESET_ARRAY_TYPE) return;
  const BioAPI_BIR_ARRAY_POPULATION* array = population->BIRs.BIRArray;
  Check(array != nullptr);
  // An empty array may have null Members, since the loop below then reads nothing.
  Check(array->NumberOfMembers == 0 || array->Members != nullptr);
  for (std::uint32_t i = 0; i < array->NumberOfMembers; ++i) CheckBir(&array->Members[i]);
}

// Hands out four blocks: the array and one BIR block for each of its three candidates. The BIR
// pointers live inside the array, and BioSPI_Free demands zeroed memory, so the receiver must pick
// them up before wiping the array.
void HandCandidates(std::uint32_t* count, BioAPI_CANDIDATE** candidates) {
  Check(count != nullptr && candidates != nullptr);
  *count = 3;
  // Candidate fields not set below keep Hand's 0x5A pattern rather than zeros.
  auto* array = static_cast<BioAPI_CANDIDATE*>(Hand(3 * sizeof(BioAPI_CANDIDATE)));
  // One candidate of each population type, so the receiver has to handle all three when it copies
  // and frees.
  const BioAPI_IDENTIFY_POPULATION_TYPE types[] = {BioAPI_DB_TYPE, BioAPI_ARRAY_TYPE, BioAPI_PRESET_ARRAY_TYPE};
  for (int i = 0; i < 3; ++i) {
    array[i].Type = types[i];
    // The block's size follows the type: a UUID for the database candidate, a 32-bit index for the
    // two array ones. A receiver that wipes 4 bytes for a database candidate leaves 0x5A in the
    // rest, and BioSPI_Free aborts.
    array[i].BIR.BIRInArray =
        static_cast<std::uint32_t*>(Hand(types[i] == BioAPI_DB_TYPE ? sizeof(BioAPI_UUID) : sizeof(std::uint32_t)));
  }
  *candidates = array;
}

// The recorded size equals Length, so the receiver must wipe exactly Length bytes before giving
// Data back.
BioAPI_DATA HandData(std::uint32_t length) { return BioAPI_DATA{length, Hand(length)}; }

}  // namespace

extern "C" {

// Exported by name because PrepareRelaySpy resolves it from the loaded module. It counts blocks,
// not bytes, so 0 means everything handed out has come back.
__attribute__((visibility("default"))) std::size_t RelaySpy_Outstanding() {
  std::lock_guard guard(blocks_mutex);
  return blocks.size();
}

BioAPI_RETURN BioSPI_BSPLoad(const BioAPI_UUID* uuid, BioSPI_EventHandler, BioSPI_BFP_ENUMERATION_HANDLER,
                             BioSPI_MEMORY_FREE_HANDLER) {
  Check(uuid != nullptr);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_BSPUnload(const BioAPI_UUID* uuid) {
  Check(uuid != nullptr);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_BSPAttach(const BioAPI_UUID* uuid, BioAPI_VERSION, const BioAPI_UNIT_LIST_ELEMENT* units,
                               uint32_t count, BioAPI_HANDLE) {
  // Count and pointer must agree: no units means a null list, and a nonzero count needs a list.
  Check(uuid != nullptr && (count == 0) == (units == nullptr));
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_BSPDetach(BioAPI_HANDLE) { return BioAPI_OK; }
// Three blocks go out: the schema array and an 8-byte property for each of the two schemas. The
// property pointers must be read before the array is wiped.
BioAPI_RETURN BioSPI_QueryUnits(const BioAPI_UUID* uuid, BioAPI_UNIT_SCHEMA** schemas, uint32_t* count) {
  Check(uuid != nullptr && schemas != nullptr && count != nullptr);
  *schemas = static_cast<BioAPI_UNIT_SCHEMA*>(Hand(2 * sizeof(BioAPI_UNIT_SCHEMA)));
  for (int i = 0; i < 2; ++i) {
    // Clears Hand's pattern so the other schema fields read as zero; it has to precede the
    // UnitProperty assignment, which it would otherwise erase.
    std::memset(&(*schemas)[i], 0, sizeof(BioAPI_UNIT_SCHEMA));
    (*schemas)[i].UnitProperty = HandData(8);
  }
  *count = 2;
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_ControlUnit(BioAPI_HANDLE, BioAPI_UNIT_ID, uint32_t, const BioAPI_DATA* input,
                                 BioAPI_DATA* output) {
  // Input is optional, while the output record is required and receives a 16-byte block.
  CheckData(input);
  Check(output != nullptr);
  *output = HandData(16);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_FreeBIRHandle(BioAPI_HANDLE, BioAPI_BIR_HANDLE) { return BioAPI_OK; }
BioAPI_RETURN BioSPI_GetBIRFromHandle(BioAPI_HANDLE, BioAPI_BIR_HANDLE, BioAPI_BIR* bir) {
  Check(bir != nullptr);
  // Two separate blocks, 32 and 4 bytes, each needing its own BioSPI_Free; the header is left as
  // the caller set it.
  bir->BiometricData = HandData(32);
  bir->SecurityBlock = HandData(4);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_GetHeaderFromHandle(BioAPI_HANDLE, BioAPI_BIR_HANDLE, BioAPI_BIR_HEADER* header) {
  Check(header != nullptr);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_SetGUICallbacks(BioAPI_HANDLE, BioAPI_GUI_STREAMING_CALLBACK, void* streaming_context,
                                     BioAPI_GUI_STATE_CALLBACK, void* state_context) {
  // Both contexts must be present; the callbacks themselves are not checked.
  Check(streaming_context != nullptr && state_context != nullptr);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Capture(BioAPI_HANDLE, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE,
                             const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE* captured, int32_t,
                             BioAPI_BIR_HANDLE* audit) {
  // Both handle outputs must be writable, though nothing is stored in them and no block is handed
  // out.
  Check(captured != nullptr && audit != nullptr);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_CreateTemplate(BioAPI_HANDLE, const BioAPI_INPUT_BIR* captured, const BioAPI_INPUT_BIR* reference,
                                    const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE* created,
                                    const BioAPI_DATA* payload, BioAPI_UUID* uuid) {
  // Captured is mandatory; reference and payload may be null, which the helpers below accept.
  Check(captured != nullptr && created != nullptr && uuid != nullptr);
  CheckInput(captured);
  CheckInput(reference);
  CheckData(payload);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Process(BioAPI_HANDLE, const BioAPI_INPUT_BIR* captured, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                             BioAPI_BIR_HANDLE* processed) {
  Check(captured != nullptr && processed != nullptr);
  CheckInput(captured);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_VerifyMatch(BioAPI_HANDLE, BioAPI_FMR, const BioAPI_INPUT_BIR* processed,
                                 const BioAPI_INPUT_BIR* reference, BioAPI_BIR_HANDLE* adapted, BioAPI_BOOL* result,
                                 BioAPI_FMR* fmr, BioAPI_DATA* payload) {
  // Every output pointer is required, but only payload is written, with a 12-byte block; the other
  // outputs keep the caller's values.
  Check(processed != nullptr && reference != nullptr && adapted != nullptr && result != nullptr && fmr != nullptr &&
        payload != nullptr);
  CheckInput(processed);
  CheckInput(reference);
  *payload = HandData(12);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_IdentifyMatch(BioAPI_HANDLE, BioAPI_FMR, const BioAPI_INPUT_BIR* processed,
                                   const BioAPI_IDENTIFY_POPULATION* population, uint32_t, BioAPI_BOOL, uint32_t,
                                   uint32_t* count, BioAPI_CANDIDATE** candidates, int32_t) {
  CheckInput(processed);
  CheckPopulation(population);
  // Four blocks leave here on each call, as in BioSPI_Identify, so a caller that drops the result
  // shows up in RelaySpy_Outstanding.
  HandCandidates(count, candidates);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Enroll(BioAPI_HANDLE, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, const BioAPI_INPUT_BIR* reference,
                            BioAPI_BIR_HANDLE* created, const BioAPI_DATA* payload, int32_t, BioAPI_BIR_HANDLE* audit,
                            BioAPI_UUID* uuid) {
  Check(created != nullptr && audit != nullptr && uuid != nullptr);
  // The reference is optional for enrolment, whereas BioSPI_Verify insists on one.
  CheckInput(reference);
  CheckData(payload);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Verify(BioAPI_HANDLE, BioAPI_FMR, const BioAPI_INPUT_BIR* reference, BioAPI_BIR_SUBTYPE,
                            BioAPI_BIR_HANDLE* adapted, BioAPI_BOOL* result, BioAPI_FMR* fmr, BioAPI_DATA* payload,
                            int32_t, BioAPI_BIR_HANDLE* audit) {
  Check(reference != nullptr && adapted != nullptr && result != nullptr && fmr != nullptr && payload != nullptr &&
        audit != nullptr);
  CheckInput(reference);
  *payload = HandData(12);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Identify(BioAPI_HANDLE, BioAPI_FMR, BioAPI_BIR_SUBTYPE,
                              const BioAPI_IDENTIFY_POPULATION* population, uint32_t, BioAPI_BOOL, uint32_t,
                              uint32_t* count, BioAPI_CANDIDATE** candidates, int32_t, BioAPI_BIR_HANDLE* audit) {
  Check(audit != nullptr);
  CheckPopulation(population);
  HandCandidates(count, candidates);
  return BioAPI_OK;
}
BioAPI_RETURN BioSPI_Cancel(BioAPI_HANDLE) { return BioAPI_OK; }
// Takes back one block from Hand. Null, a foreign pointer or a second return of the same block is
// not in the map and aborts before std::free is reached.
BioAPI_RETURN BioSPI_Free(void* block) {
  std::lock_guard guard(blocks_mutex);
  const auto found = blocks.find(block);
  Check(found != blocks.end());  // only blocks of ours, each once
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // Inspects the recorded size: a 12-byte payload must arrive as 12 zero bytes, and one leftover
  // 0x5A aborts. This must run before the erase, which invalidates found.
  Check(std::all_of(bytes, bytes + found->second, [](std::uint8_t b) { return b == 0; }));  // zeroed first
  blocks.erase(found);
  std::free(block);
  return BioAPI_OK;
}

}  // extern "C"
