// Copying provider output into framework memory.
//
// The framework hands applications only its own memory. Whatever a provider
// returns in memory of its own is copied, and the provider's block goes back
// to the provider's BioSPI_Free (when it exports one) as soon as it is
// copied, also when the copy fails. Blocks that held records, payloads or
// candidate values are zeroed before they go back.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "bioapi/biospi.h"

namespace torven::bioframework {

// The provider's BioSPI_Free, or null when it has none.
using ProviderFree = BioSPI_Free_t;

// Gives a provider block back (nothing for a null block or a null free).
void ReturnToProvider(ProviderFree provider_free, void* block);

// Replaces data.Data (data.Length bytes of provider memory) by a framework
// copy; the provider block is wiped when `wipe`. A block with no data is
// only given back. On failure Data is null, Length 0 and the result 0x102.
BioAPI_RETURN CopyProviderData(BioAPI_DATA& data, bool wipe, ProviderFree provider_free);

// Both data blocks of a record, biometric data first; when its copy fails the
// security block is given back unwiped and dropped.
BioAPI_RETURN CopyProviderBir(BioAPI_BIR& bir, ProviderFree provider_free);

// A candidate array of `count` entries and their values. Values of types 1
// (16-byte UUID), 2 and 3 (32-bit index) are copied with wiping; a candidate
// of any other type fails the copy with 0x108. On failure every framework
// copy is freed, every provider block has been given back, and *candidates
// is null.
BioAPI_RETURN CopyProviderCandidates(std::uint32_t count, BioAPI_CANDIDATE** candidates, ProviderFree provider_free);

// A unit schema array and each schema's UnitProperty data (no wiping). On
// failure nothing is handed out. Every provider block is given back.
BioAPI_RETURN CopyProviderUnitSchemas(std::uint32_t count, BioAPI_UNIT_SCHEMA** schemas, ProviderFree provider_free);

// A BFP list (no inner blocks); the provider's list is given back.
BioAPI_RETURN CopyProviderBfpList(std::uint32_t count, BioAPI_BFP_LIST_ELEMENT** list, ProviderFree provider_free);

}  // namespace torven::bioframework
