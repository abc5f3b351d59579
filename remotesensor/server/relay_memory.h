// The relay's own allocator: every block that a remote call hands to its
// caller (unit schema arrays and property blocks, data blocks, BIR data and
// security blocks, candidate arrays and each candidate's UUID or index)
// comes from here, one block per piece, and goes back through BioSPI_Free
// one block at a time, zeroed first. The allocator knows its live blocks, so
// a pointer that is not one of them is refused, never freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torven::remotesensor {

// `size` zero-filled bytes (at least one), or null when memory runs out.
void* RelayAllocate(std::size_t size);

// A new block holding a copy of `size` bytes; null for a size of 0 (and
// when memory runs out: `failed` is then set).
std::uint8_t* RelayCopyBytes(const void* bytes, std::size_t size, bool& failed);

// Zeroes and frees a block of RelayAllocate; false when `block` is not one.
bool RelayFree(void* block);

// Blocks handed out and not yet freed.
std::size_t RelayOutstandingBlocks();

}  // namespace torven::remotesensor
