// A message of each type with every field set (and, on request, every
// optional input present), for round trips and fuzz seeds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "remotesensor/protocol/vc_data.h"

namespace torven::remotesensor::testing {

// The 22 type codes.
std::vector<std::uint32_t> AllTypeCodes();

// A message of `type` filled with distinct values; optional inputs present
// when `with_optionals`. Unit schemas, records and candidates included.
std::unique_ptr<CVCData> SampleMessage(std::uint32_t type, bool with_optionals);

}  // namespace torven::remotesensor::testing
