// The security wrapper's status around matching, made only when its
// operation check allowed the call with status work (not for hosts that are
// not restricted): the status check before the work gives the effective
// maximum FMR and whether real FMR values may be disclosed; the status
// update after it records the outcome.
#pragma once

#include <vector>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/operation_work.h"

namespace torven::veinprovider {

class SecurityStatus {
 public:
  // Verification: the reference is shown to the wrapper encrypted (a whole
  // record as the caller gave it, a handle's record encrypted afresh);
  // other forms skip the check. Replaces `fmr` by the effective FMR.
  BioAPI_RETURN CheckVerify(const OperationContext& context, const BioAPI_INPUT_BIR* reference, BioAPI_FMR& fmr);
  // Identification: the record argument is the population's member array
  // for identify and none for identify-match (the wrapper does not read it).
  BioAPI_RETURN CheckIdentify(const OperationContext& context, const void* members, BioAPI_FMR& fmr);

  // Conceals the outcome when asked to, then records it. The update's
  // error is returned with the outcome already concealed.
  BioAPI_RETURN UpdateVerify(MatchOutcome& outcome, BioAPI_QUALITY quality);
  BioAPI_RETURN UpdateIdentify(std::uint32_t count, BioAPI_CANDIDATE* candidates, BioAPI_QUALITY quality);

  // Outcome concealment alone: UpdateVerify applies it; identification
  // conceals its candidates before they are handed out.
  void Conceal(MatchOutcome& outcome) const;
  void Conceal(std::vector<Candidate>& candidates) const;

 private:
  // Asks the wrapper for the call's status and keeps it.
  template <class Record>
  BioAPI_RETURN Take(BioAPI_RETURN (*ask)(const Record*, BioAPI_FMR, BioAPI_FMR*, std::uint8_t*),
                     const Record* record, BioAPI_FMR& fmr);

  bool checked_ = false;
  bool disclose_ = true;
  BioAPI_FMR effective_ = 0;
  const BioAPI_BIR* reference_ = nullptr;
  OwnedBir encrypted_reference_;
};

// The quality the provider gives a sample it captured itself.
inline constexpr BioAPI_QUALITY kCapturedQuality = 100;

// The header quality of a processed input record (100 when it cannot be
// read).
BioAPI_QUALITY InputQuality(const OperationContext& context, const BioAPI_INPUT_BIR* input);

}  // namespace torven::veinprovider
