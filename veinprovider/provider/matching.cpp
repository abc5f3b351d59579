#include "veinprovider/provider/matching.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "common/sync/watchdog_timer.h"
#include "veinprovider/imaging/template_comparison.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/identify_pool.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/record_work.h"

namespace torven::veinprovider {
namespace {

constexpr EvaluationBytes kUnevaluated{kNotEvaluated, kNotEvaluated, kNotEvaluated, kNotEvaluated};

bool IsProcessed(const BioAPI_BIR& record) { return (record.Header.Type & BioAPI_BIR_DATA_TYPE_PROCESSED) != 0; }

// Clears the evaluation bytes and reads the switch.
BioAPI_RETURN StartEvaluation(SessionList& sessions, BioAPI_HANDLE attach_handle, EvaluationState& state) {
  if (const BioAPI_RETURN set = sessions.SetEvaluationBytes(attach_handle, kUnevaluated); set != BioAPI_OK) {
    return set;
  }
  return sessions.GetEvaluation(attach_handle, state);
}

std::uint8_t ClassByte(int value) { return static_cast<std::uint8_t>(std::max(value, 0)); }

// The probe of an identification: purpose 2 and processed.
BioAPI_RETURN CheckIdentifyProbe(const BioAPI_BIR& probe) {
  const BioAPI_BIR_PURPOSE purpose = probe.Header.Purpose;
  if (purpose == BioAPI_PURPOSE_VERIFY || purpose == BioAPI_PURPOSE_ENROLL) return kBspInconsistentPurpose;
  if (purpose != BioAPI_PURPOSE_IDENTIFY) return kBspPurposeNotSupported;
  return IsProcessed(probe) ? BioAPI_OK : kBspNotFullyProcessed;
}

bool IsEligibleMember(const BioAPI_BIR& member) {
  return IsSupportedFormat(member.Header.Format) && member.Header.Purpose == BioAPI_PURPOSE_ENROLL &&
         IsProcessed(member) && !HasMixedProcessingLevels(member.Header.Type);
}

// An identification's population is split into contiguous slices that the
// worker pool scans at once; a slice of fewer members than this is not worth
// handing to another thread, so small populations are scanned inline.
constexpr std::uint32_t kMinSliceMembers = 16;
// Slices per pool thread: a thread held up by other work then delays the
// call by a small slice, not by its whole share.
constexpr std::uint32_t kSlicesPerThread = 4;

// What every slice of one identification reads.
struct ScanInput {
  const imaging::LoadedProbe& probe;
  const BioAPI_BIR_ARRAY_POPULATION& members;
  const IdentifyRequest& request;
  const EvaluationState& evaluation;
  const sync::WatchdogTimer& watch;
  const CancelFlag& cancel;
};

// The findings of a slice, or of the whole population once merged.
struct PopulationScan {
  std::vector<Candidate> candidates;  // in population order
  std::uint32_t excluded = 0;
  std::uint32_t compared = 0;
  BioAPI_RETURN first_error = BioAPI_OK;
  BioAPI_RETURN stopped = BioAPI_OK;  // what ended it early: time-out, cancel, session gone, memory
};

// What ends a scan before the next member: the time-out, then the cancel
// flag (a session removed meanwhile answers as reading its flag would).
BioAPI_RETURN StopBeforeMember(const ScanInput& input) {
  if (input.watch.Expired()) return kBspTimeoutExpired;
  if (input.cancel.ended) return kBspInvalidBspHandle;
  return input.cancel.cancel ? kBspUserCancelled : BioAPI_OK;
}

void ScanMember(const ScanInput& input, std::uint32_t index, PopulationScan& scan) {
  imaging::ComparisonResult result;
  const bool evaluate = input.evaluation.enabled == 1;
  const std::int32_t code =
      imaging::CompareWithProbe(input.probe, &input.members.Members[index], input.request.max_fmr, evaluate, result);
  if (code != BioAPI_OK) {
    if (scan.first_error == BioAPI_OK) scan.first_error = code;
    return;
  }
  ++scan.compared;
  if (evaluate && static_cast<std::int8_t>(result.reference_class) <
                      static_cast<std::int8_t>(input.evaluation.exclusion_threshold)) {
    ++scan.excluded;
    return;
  }
  if (result.match) scan.candidates.push_back(Candidate{index, result.achieved_fmr});
}

// Runs on a pool thread, where nothing may be thrown: memory running out
// for a candidate ends the call as any other allocation failure does.
void ScanSlice(const ScanInput& input, std::uint32_t begin, std::uint32_t end, PopulationScan& scan) {
  try {
    for (std::uint32_t i = begin; i < end; ++i) {
      scan.stopped = StopBeforeMember(input);
      if (scan.stopped != BioAPI_OK) return;
      if (IsEligibleMember(input.members.Members[i])) ScanMember(input, i, scan);
    }
  } catch (const std::bad_alloc&) {
    scan.stopped = kBspInternalError;
  }
}

// The slices' findings in population order, as one scan of the whole
// population would have found them: the first stop, else the first error,
// the candidates in order and the excluded members counted up to 0xFF.
PopulationScan MergeSlices(const std::vector<PopulationScan>& slices) {
  PopulationScan merged;
  for (const PopulationScan& slice : slices) {
    if (slice.stopped != BioAPI_OK) {
      merged.stopped = slice.stopped;
      return merged;
    }
    if (merged.first_error == BioAPI_OK) merged.first_error = slice.first_error;
    merged.compared += slice.compared;
    merged.excluded = std::min<std::uint32_t>(merged.excluded + slice.excluded, 0xFF);
    merged.candidates.insert(merged.candidates.end(), slice.candidates.begin(), slice.candidates.end());
  }
  return merged;
}

// Scans the population on the identification pool, or inline when it is too
// small to split or no pool can be had.
PopulationScan ScanMembers(const ScanInput& input) {
  const std::uint32_t total = input.request.total;
  std::shared_ptr<sync::WorkerPool> pool;
  if (total >= 2 * kMinSliceMembers) pool = IdentifyPool();
  const std::uint32_t threads = pool == nullptr ? 1 : pool->size();
  const std::uint32_t count = std::clamp(std::min(threads * kSlicesPerThread, total / kMinSliceMembers), 1u, total);
  std::vector<PopulationScan> slices(count);
  const auto scan_slice = [&](std::size_t slice) {
    const auto bound = [&](std::size_t at) { return static_cast<std::uint32_t>(std::uint64_t{total} * at / count); };
    ScanSlice(input, bound(slice), bound(slice + 1), slices[slice]);
  };
  if (count == 1) {
    scan_slice(0);
  } else {
    pool->Run(count, scan_slice);
  }
  return MergeSlices(slices);
}

BioAPI_RETURN ScanPopulation(SessionList& sessions, BioAPI_HANDLE attach_handle, const imaging::LoadedProbe& probe,
                             const BioAPI_BIR_ARRAY_POPULATION& members, const IdentifyRequest& request,
                             const EvaluationState& evaluation, PopulationScan& scan) {
  const auto watch = sync::WatchdogTimer::Create();
  if (watch == nullptr || !watch->Start(request.timeout)) return kBspInternalError;
  if (request.total == 0) return BioAPI_OK;
  std::shared_ptr<const CancelFlag> cancel;
  if (const BioAPI_RETURN read = sessions.GetCancelFlag(attach_handle, cancel); read != BioAPI_OK) return read;
  scan = ScanMembers(ScanInput{probe, members, request, evaluation, *watch, *cancel});
  return scan.stopped;
}

// The evaluation bytes of an identification: the count of excluded members
// is always written (0 with the switch off, when none can be excluded); the
// classes only with the switch on.
EvaluationBytes IdentifyEvaluation(const imaging::LoadedProbe& probe, const BioAPI_BIR_ARRAY_POPULATION& members,
                                   const IdentifyRequest& request, const PopulationScan& scan, bool evaluate) {
  EvaluationBytes bytes = kUnevaluated;
  bytes[3] = static_cast<std::uint8_t>(scan.excluded);
  if (!evaluate) return bytes;
  // The probe's class as the scan's comparisons gave it.
  if (scan.compared > 0) bytes[1] = ClassByte(probe.structure_class);
  if (scan.candidates.empty()) return bytes;
  imaging::ComparisonResult best;
  if (imaging::CompareWithProbe(probe, &members.Members[scan.candidates.front().index], request.max_fmr, true,
                                best) == BioAPI_OK) {
    bytes[0] = ClassByte(best.reference_class);
    bytes[2] = ClassByte(best.margin_class);
  }
  return bytes;
}

}  // namespace

BioAPI_RETURN MatchProcessed(SessionList& sessions, BioAPI_HANDLE attach_handle, BioAPI_FMR max_fmr,
                             const BioAPI_INPUT_BIR* processed, const BioAPI_INPUT_BIR* reference,
                             MatchOutcome& outcome) {
  EvaluationState evaluation;
  if (const BioAPI_RETURN started = StartEvaluation(sessions, attach_handle, evaluation); started != BioAPI_OK) {
    return started;
  }
  OwnedBir probe;
  OwnedBir enrolled;
  if (const BioAPI_RETURN read = ReadInputRecord(sessions, attach_handle, processed, probe); read != BioAPI_OK) {
    return read;
  }
  if (const BioAPI_RETURN read = ReadInputRecord(sessions, attach_handle, reference, enrolled); read != BioAPI_OK) {
    return read;
  }
  const BioAPI_BIR_PURPOSE purpose = probe.get().Header.Purpose;
  if (purpose == BioAPI_PURPOSE_IDENTIFY || purpose == BioAPI_PURPOSE_ENROLL) return kBspInconsistentPurpose;
  if (purpose != BioAPI_PURPOSE_VERIFY) return kBspPurposeNotSupported;
  if (const BioAPI_RETURN checked = CheckPurpose(enrolled.get().Header.Purpose, TemplateKind::kEnrolment);
      checked != BioAPI_OK) {
    return checked;
  }
  if (!IsProcessed(probe.get()) || !IsProcessed(enrolled.get())) return kBspNotFullyProcessed;

  const bool evaluate = evaluation.enabled == 1;
  imaging::ComparisonResult result;
  if (const std::int32_t code = imaging::CompareTemplates(&probe.get(), &enrolled.get(), max_fmr, evaluate, result);
      code != BioAPI_OK) {
    return code;
  }
  outcome = MatchOutcome{static_cast<BioAPI_BOOL>(result.match ? BioAPI_TRUE : BioAPI_FALSE), result.achieved_fmr};
  if (!evaluate) return BioAPI_OK;
  return sessions.SetEvaluationBytes(attach_handle, EvaluationBytes{ClassByte(result.reference_class), ClassByte(result.probe_class),
                                                     ClassByte(result.margin_class), kNotEvaluated});
}

BioAPI_RETURN IdentifyInPopulation(SessionList& sessions, BioAPI_HANDLE attach_handle,
                                   const BioAPI_INPUT_BIR* processed, const BioAPI_IDENTIFY_POPULATION* population,
                                   const IdentifyRequest& request, std::vector<Candidate>& candidates) {
  EvaluationState evaluation;
  if (const BioAPI_RETURN started = StartEvaluation(sessions, attach_handle, evaluation); started != BioAPI_OK) {
    return started;
  }
  if (population == nullptr || population->Type != BioAPI_ARRAY_TYPE || population->BIRs.BIRArray == nullptr) {
    return kBspInvalidData;
  }
  const BioAPI_BIR_ARRAY_POPULATION& members = *population->BIRs.BIRArray;
  if (request.total > members.NumberOfMembers || (request.total > 0 && members.Members == nullptr)) {
    return kBspInvalidData;
  }
  OwnedBir probe;
  if (const BioAPI_RETURN read = ReadInputRecord(sessions, attach_handle, processed, probe); read != BioAPI_OK) {
    return read;
  }
  if (const BioAPI_RETURN checked = CheckIdentifyProbe(probe.get()); checked != BioAPI_OK) return checked;

  const bool evaluate = evaluation.enabled == 1;
  imaging::LoadedProbe loaded;
  imaging::LoadProbe(&probe.get(), evaluate, loaded);
  PopulationScan scan;
  if (const BioAPI_RETURN scanned = ScanPopulation(sessions, attach_handle, loaded, members, request, evaluation, scan);
      scanned != BioAPI_OK) {
    return scanned;
  }
  if (scan.compared == 0 && scan.first_error != BioAPI_OK) return scan.first_error;
  scan.candidates = RankCandidates(std::move(scan.candidates), request.max_results);
  if (const BioAPI_RETURN set = sessions.SetEvaluationBytes(
          attach_handle, IdentifyEvaluation(loaded, members, request, scan, evaluate));
      set != BioAPI_OK) {
    return set;
  }
  candidates = std::move(scan.candidates);
  return BioAPI_OK;
}

std::vector<Candidate> RankCandidates(std::vector<Candidate> matches, std::uint32_t max_results) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Candidate& a, const Candidate& b) { return a.achieved < b.achieved; });
  if (max_results != 0 && matches.size() > max_results) matches.resize(max_results);
  return matches;
}

void ConcealOutcome(MatchOutcome& outcome, BioAPI_FMR effective_threshold) {
  outcome.achieved = outcome.result == BioAPI_TRUE ? effective_threshold : kConcealedNoMatch;
}

void ConcealCandidates(std::vector<Candidate>& candidates, BioAPI_FMR effective_threshold) {
  for (Candidate& candidate : candidates) candidate.achieved = effective_threshold;
}

BioAPI_RETURN HandOutCandidates(const std::vector<Candidate>& candidates, BioAPI_CANDIDATE*& array) {
  array = nullptr;
  if (candidates.empty()) return BioAPI_OK;
  auto* made = static_cast<BioAPI_CANDIDATE*>(std::calloc(candidates.size(), sizeof(BioAPI_CANDIDATE)));
  if (made == nullptr) return kBspInternalError;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto* index = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t)));
    if (index == nullptr) {
      for (std::size_t j = 0; j < i; ++j) std::free(made[j].BIR.BIRInArray);
      std::free(made);
      return kBspInternalError;
    }
    *index = candidates[i].index;
    made[i] = BioAPI_CANDIDATE{};
    made[i].Type = BioAPI_ARRAY_TYPE;
    made[i].BIR.BIRInArray = index;
    made[i].FMRAchieved = candidates[i].achieved;
  }
  array = made;
  return BioAPI_OK;
}

}  // namespace torven::veinprovider
