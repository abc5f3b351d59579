/*
 * Wraps a match in the security wrapper's status calls. CheckVerify or CheckIdentify runs first
 * and, through Take, stores the effective FMR and the disclosure answer; Conceal and the update
 * calls afterwards act on that stored state. When no check was made, checked_ stays false and the
 * later calls leave the results alone and return success. One object therefore serves one
 * operation, with the check before the update.
 */
#include "veinprovider/provider/security_status.h"

#include "bioframework/cryptobridge/nvcryptobridge.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/record_encryption.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint8_t kDisclose = 1;
// Reported by CheckVerify in place of the provider's own code when encrypting the reference runs
// out of memory.
constexpr BioAPI_RETURN kWrapperMemoryError = 0x08000102;

}  // namespace

// `ask` is the wrapper function for verification or identification; `Record` follows its first
// parameter, so both share this code. State and `fmr` are taken over only on success, and a failed
// check leaves checked_ false.
template <class Record>
BioAPI_RETURN SecurityStatus::Take(BioAPI_RETURN (*ask)(const Record*, BioAPI_FMR, BioAPI_FMR*, std::uint8_t*),
                                   const Record* record, BioAPI_FMR& fmr) {
  std::uint8_t disclose = kDisclose;
  if (const BioAPI_RETURN status = ask(record, fmr, &effective_, &disclose); status != BioAPI_OK) return status;
  checked_ = true;
  // Only the value 1 counts as permission to disclose; any other answer conceals.
  disclose_ = disclose == kDisclose;
  fmr = effective_;
  return BioAPI_OK;
}

BioAPI_RETURN SecurityStatus::CheckVerify(const OperationContext& context, const BioAPI_INPUT_BIR* reference,
                                          BioAPI_FMR& fmr) {
  if (!context.permit.status_checks || reference == nullptr) return BioAPI_OK;
  if (reference->Form == BioAPI_FULLBIR_INPUT) {
    // Only the pointer is kept, so the caller's record must stay valid until UpdateVerify has
    // passed it on.
    reference_ = reference->InputBIR.BIR;
  } else if (reference->Form == BioAPI_BIR_HANDLE_INPUT && reference->InputBIR.BIRinBSP != nullptr) {
    OwnedBir plain;
    if (const BioAPI_RETURN fetched =
            context.sessions.FetchRecord(context.attach_handle, *reference->InputBIR.BIRinBSP, plain.get());
        fetched != BioAPI_OK) {
      return fetched;
    }
    if (const BioAPI_RETURN encrypted = EncryptForCaller(plain.get(), encrypted_reference_.get());
        encrypted != BioAPI_OK) {
      // Other codes from EncryptForCaller pass through unchanged.
      return encrypted == kBspInternalError ? kWrapperMemoryError : encrypted;
    }
    // The encrypted copy is a member, not a local, because UpdateVerify hands the same reference
    // to the wrapper after this call has returned.
    reference_ = &encrypted_reference_.get();
  } else {
    return BioAPI_OK;
  }
  return Take(NvBioFPI_VerifySecurityStatas, reference_, fmr);
}

BioAPI_RETURN SecurityStatus::CheckIdentify(const OperationContext& context, const void* members, BioAPI_FMR& fmr) {
  if (!context.permit.status_checks) return BioAPI_OK;
  return Take(NvBioFPI_IdentifySecurityStatas, members, fmr);
}

// Without a completed check there is no effective FMR to conceal with, so the outcome stays as it
// is.
void SecurityStatus::Conceal(MatchOutcome& outcome) const {
  if (checked_ && !disclose_) ConcealOutcome(outcome, effective_);
}

void SecurityStatus::Conceal(std::vector<Candidate>& candidates) const {
  if (checked_ && !disclose_) ConcealCandidates(candidates, effective_);
}

BioAPI_RETURN SecurityStatus::UpdateVerify(MatchOutcome& outcome, BioAPI_QUALITY quality) {
  // Concealing comes first, so the wrapper is given the same achieved value that the caller will
  // see.
  Conceal(outcome);
  if (!checked_) return BioAPI_OK;
  return NvBioFPI_UpdateVerifyStatus(static_cast<std::uint8_t>(outcome.result), reference_, outcome.achieved,
                                     quality);
}

BioAPI_RETURN SecurityStatus::UpdateIdentify(std::uint32_t count, BioAPI_CANDIDATE* candidates,
                                             BioAPI_QUALITY quality) {
  if (!checked_) return BioAPI_OK;
  // The wrapper gets the addresses of this function's own parameters; a count or pointer changed
  // there would not reach the caller.
  return NvBioFPI_UpdateIdentifyStatus(&count, &candidates, quality);
}

BioAPI_QUALITY InputQuality(const OperationContext& context, const BioAPI_INPUT_BIR* input) {
  if (input == nullptr) return kCapturedQuality;
  if (input->Form == BioAPI_FULLBIR_INPUT && input->InputBIR.BIR != nullptr) {
    return input->InputBIR.BIR->Header.Quality;
  }
  // Only the header is fetched for a handle, which spares copying the record's data. Any failure
  // falls through to the default quality below.
  BioAPI_BIR_HEADER header{};
  if (input->Form == BioAPI_BIR_HANDLE_INPUT && input->InputBIR.BIRinBSP != nullptr &&
      context.sessions.FetchHeader(context.attach_handle, *input->InputBIR.BIRinBSP, header) == BioAPI_OK) {
    return header.Quality;
  }
  return kCapturedQuality;
}

}  // namespace torven::veinprovider
