// Matching of processed records: one probe against one enrolment reference
// (MatchProcessed) or against an array population (IdentifyInPopulation).
// Both fill the session's evaluation bytes when its evaluation switch is on.
#pragma once

#include <cstdint>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

struct MatchOutcome {
  BioAPI_BOOL result = BioAPI_FALSE;
  BioAPI_FMR achieved = 0;
};

// A verification probe (purpose 1, processed) against an enrolment
// reference (purpose 3, processed): 0 and the outcome, or 0x0100010F for a
// record of another form, 0x01000113 for a format not supported,
// 0x01000115 / 0x01000117 for the wrong purposes, 0x01000116 for a record
// not processed, or the comparison's error.
BioAPI_RETURN MatchProcessed(SessionList& sessions, BioAPI_HANDLE attach_handle, BioAPI_FMR max_fmr,
                             const BioAPI_INPUT_BIR* processed, const BioAPI_INPUT_BIR* reference,
                             MatchOutcome& outcome);

struct Candidate {
  std::uint32_t index = 0;  // in the population array
  BioAPI_FMR achieved = 0;
};

struct IdentifyRequest {
  BioAPI_FMR max_fmr = 0;
  std::uint32_t total = 0;
  std::uint32_t max_results = 0;  // 0: every match
  std::int32_t timeout = -1;      // -1: no limit
};

// An identification probe (purpose 2, processed) against the first `total`
// members of an array population. Members that are not processed (and
// only processed) enrolment templates of a supported format are skipped, as
// are members the switch excludes by their structure class; a member that
// cannot be compared is skipped too, and the call fails with the first such
// error only when no member could be compared. Candidates come in ascending
// FMR order (ties in population order), cut to the maximum. The time-out
// and the cancel flag are checked before each member (0x0100010E,
// 0x01000118). A large population is scanned in slices on the
// identification pool, with the result of one scan in population order.
BioAPI_RETURN IdentifyInPopulation(SessionList& sessions, BioAPI_HANDLE attach_handle,
                                   const BioAPI_INPUT_BIR* processed, const BioAPI_IDENTIFY_POPULATION* population,
                                   const IdentifyRequest& request, std::vector<Candidate>& candidates);

// The matches of a scan (in population order) ranked by ascending FMR, ties
// in population order, and cut to `max_results` (0: every match).
std::vector<Candidate> RankCandidates(std::vector<Candidate> matches, std::uint32_t max_results);

// Concealed FMR values follow the decision: a match reports the effective
// threshold, a non-match 0x7FFFFFFF (no better than "no match").
inline constexpr BioAPI_FMR kConcealedNoMatch = 0x7FFFFFFF;
void ConcealOutcome(MatchOutcome& outcome, BioAPI_FMR effective_threshold);
void ConcealCandidates(std::vector<Candidate>& candidates, BioAPI_FMR effective_threshold);

// Hands `candidates` to the caller as one malloc'd BioAPI_CANDIDATE array
// with one malloc'd index each (all freed with BioSPI_Free); null for none.
// 0x01000101 with nothing left allocated when memory runs out.
BioAPI_RETURN HandOutCandidates(const std::vector<Candidate>& candidates, BioAPI_CANDIDATE*& array);

}  // namespace torven::veinprovider
