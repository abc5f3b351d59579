// Records coming in: an input record given whole (form 3) and every member
// of an array population are decrypted by the security wrapper into private
// copies before any work sees them. The caller's records are never written.
// The copies are wiped when these objects go, on every path.
#pragma once

#include <vector>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/bir_records.h"

namespace torven::veinprovider {

class DecryptedInput {
 public:
  DecryptedInput() = default;
  DecryptedInput(const DecryptedInput&) = delete;
  DecryptedInput& operator=(const DecryptedInput&) = delete;

  // Form 3: decrypts into the private copy (the wrapper's code on failure).
  // Other forms pass on unchanged: handles name the provider's own records,
  // and the work rejects what it cannot use.
  BioAPI_RETURN Decrypt(const BioAPI_INPUT_BIR* input);
  // What the work is given.
  const BioAPI_INPUT_BIR* get() const { return passed_; }

 private:
  OwnedBir copy_;
  BioAPI_INPUT_BIR input_{};
  const BioAPI_INPUT_BIR* passed_ = nullptr;
};

class DecryptedPopulation {
 public:
  DecryptedPopulation() = default;
  ~DecryptedPopulation();
  DecryptedPopulation(const DecryptedPopulation&) = delete;
  DecryptedPopulation& operator=(const DecryptedPopulation&) = delete;

  // A private array population of the same members: a member that does
  // not decrypt (another key, a damaged record) stays with purpose "verify"
  // so that identification skips it. 0x01000101 only when memory runs out.
  BioAPI_RETURN Decrypt(const BioAPI_BIR_ARRAY_POPULATION& members);
  const BioAPI_IDENTIFY_POPULATION* get() const { return &population_; }

 private:
  std::vector<BioAPI_BIR> members_;
  BioAPI_BIR_ARRAY_POPULATION array_{};
  BioAPI_IDENTIFY_POPULATION population_{};
};

}  // namespace torven::veinprovider
