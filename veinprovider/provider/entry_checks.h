// The entry layer's checks: the security wrapper's operation check and the
// argument checks shared by several entry points, each giving the code the
// entry layer answers. Pointer checks are the platform's probes (null
// checks: sizes cannot be probed here).
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

// What NvBioFPI_CheckMode allows: to proceed with the status checks and
// updates of matching (0), to proceed without them (0x0800081D: the host
// program is not restricted), or nothing (`refusal` is then the wrapper's
// code, returned unchanged).
struct OperationPermit {
  BioAPI_RETURN refusal = BioAPI_OK;
  bool status_checks = false;
};
OperationPermit CheckOperation(std::uint32_t operation_bit);

// The operation bits, as the wrapper and the Operations word name them.
inline constexpr std::uint32_t kOpEnableEvents = 0x00000001;
inline constexpr std::uint32_t kOpSetGuiCallbacks = 0x00000002;
inline constexpr std::uint32_t kOpCapture = 0x00000004;
inline constexpr std::uint32_t kOpCreateTemplate = 0x00000008;
inline constexpr std::uint32_t kOpProcess = 0x00000010;
inline constexpr std::uint32_t kOpVerifyMatch = 0x00000040;
inline constexpr std::uint32_t kOpIdentifyMatch = 0x00000080;
inline constexpr std::uint32_t kOpEnroll = 0x00000100;
inline constexpr std::uint32_t kOpVerify = 0x00000200;
inline constexpr std::uint32_t kOpIdentify = 0x00000400;
inline constexpr std::uint32_t kOpImport = 0x00000800;
inline constexpr std::uint32_t kOpPresetIdentifyPopulation = 0x00001000;
inline constexpr std::uint32_t kOpCancelAndFree = 0x00040000;
inline constexpr std::uint32_t kOpQueryUnits = 0x00100000;
inline constexpr std::uint32_t kOpControlUnit = 0x00400000;

// The provider's Operations word: every bit above but events, import and
// preset population.
inline constexpr std::uint32_t kOperations = 0x5407DE;
inline constexpr std::uint32_t kOptions = 0x30;
inline constexpr std::int32_t kDefaultTimeout = 0x7FFFFFFF;
inline constexpr std::uint32_t kMaxIdentify = 0xFFFFFFFF;

// Attach handle 0: 0x0100011A.
BioAPI_RETURN CheckAttachHandle(BioAPI_HANDLE handle);

// An output format, when given, must be one of the provider's (0x01000113).
BioAPI_RETURN CheckOutputFormat(const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* format);

// An output that must be there: 0x01000105 when null.
BioAPI_RETURN CheckOutput(const void* output);

// An audit output, when given, is set to "no audit record" (0xFFFFFFFE).
void MarkNoAudit(BioAPI_BIR_HANDLE* audit);

// A time-out: -1 takes `default_timeout`, below -1 gives 0x0100010B, 0
// gives 0x0100010E.
BioAPI_RETURN CheckTimeout(std::int32_t& timeout, std::int32_t default_timeout);

// An input record: the descriptor and the record of forms 1 to 3 must be
// there (0x01000104); other forms are not checked here.
BioAPI_RETURN CheckInputBir(const BioAPI_INPUT_BIR* input);

// A requested false match rate below -1: 0x0100010B.
BioAPI_RETURN CheckRequestedFmr(BioAPI_FMR fmr);

// The population, totals and results of identify-match and identify, in
// their order: population there (0x01000104); an array (type 2) only,
// presets included (0x0100010B); the array and its members there
// (0x01000104); no more templates than members (0x0100010B); both result
// outputs there (0x01000105).
BioAPI_RETURN CheckPopulation(const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                              const std::uint32_t* number_of_results, BioAPI_CANDIDATE* const* candidates);

// What follows the time-out for both: totals above MaxIdentify (none is)
// or of 0 (0x01000112); an FMR below -1 or binning (0x0100010B).
BioAPI_RETURN CheckIdentifyLimits(std::uint32_t total_templates, BioAPI_FMR fmr, BioAPI_BOOL binning);

}  // namespace torven::veinprovider
