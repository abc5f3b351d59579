// Copies of a reply's outputs into the caller's memory, every variable-size
// piece in a block of the relay's allocator (relay_memory.h). Each returns
// 0, or 0x01000102 when memory ran out: the outputs are then left as they
// were and nothing stays allocated. The sources are what a reply reader put
// into the message's own storage, so no value of the client becomes a
// pointer here.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven::remotesensor {

inline constexpr BioAPI_RETURN kRelayMemoryError = BioAPI_BSP_ERROR_BASE | BioAPIERR_MEMORY_ERROR;

// A new copy of the bytes (null when empty) and their length.
BioAPI_RETURN CopyDataOut(const BioAPI_DATA& from, BioAPI_DATA* to);

// The 52 header bytes and new copies of the data and security blocks.
BioAPI_RETURN CopyBIROut(const BioAPI_BIR& from, BioAPI_BIR* to);

// The count and an array of that many schemas, each with a new copy of its
// property block; a null array for a count of 0.
BioAPI_RETURN CopyUnitSchemasOut(const BioAPI_UNIT_SCHEMA* from, std::uint32_t count, BioAPI_UNIT_SCHEMA** to,
                                 std::uint32_t* number);

// The count and an array of that many candidates (null for 0), each with a
// new 16-byte UUID (type 1) or 4-byte index (types 2 and 3).
BioAPI_RETURN CopyCandidatesOut(const BioAPI_CANDIDATE* from, std::uint32_t count, BioAPI_CANDIDATE** to,
                                std::uint32_t* number);

// Frees what the copies above handed out (for callers that must undo them).
void FreeUnitSchemasOut(BioAPI_UNIT_SCHEMA* schemas, std::uint32_t count);
void FreeCandidatesOut(BioAPI_CANDIDATE* candidates, std::uint32_t count);

}  // namespace torven::remotesensor
