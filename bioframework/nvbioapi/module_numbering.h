// Module numbers of loaded providers: 512 numbers, multiples of 0x800000
// (bits 23-31 of every attachment handle of the provider).
//
// A new provider takes the number after the highest one in use; only once
// the top number is taken are freed numbers reused: 0 if it is free, else
// the first gap after the run of consecutive numbers that starts at 0.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

struct ModuleSlot {
  BioAPI_HANDLE number;
  std::size_t position;  // where it goes in the ascending list
};

// The number for a new provider, given the numbers in use in ascending
// order; nullopt when all 512 are in use.
std::optional<ModuleSlot> NextModuleNumber(std::span<const BioAPI_HANDLE> in_use);

}  // namespace torven::bioframework
