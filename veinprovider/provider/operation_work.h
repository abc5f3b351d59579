// The work behind the biometric entry points and the sensor unit controls:
// the seam where the capture loop, template creation and matching plug in.
// The entry layer has made every argument check, the operation check, the
// decryption of input records and the busy count before it calls here.
#pragma once

#include <cstdint>

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/enroll_request.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {
class SecurityStatus;
}

namespace torven::veinprovider {

// What every operation is given besides its arguments.
struct OperationContext {
  SessionList& sessions;
  PendingEvents& events;
  BioAPI_HANDLE attach_handle;
  OperationPermit permit;
};

// A guided capture under the session's busy lock (0x01000119 while the
// sensor is in use by any session of any process).
BioAPI_RETURN CaptureWork(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_SUBTYPE subtype,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format, BioAPI_BIR_HANDLE* captured,
                          std::int32_t timeout);
BioAPI_RETURN CreateTemplateWork(const OperationContext& context, const BioAPI_INPUT_BIR* captured,
                                 const BioAPI_INPUT_BIR* reference,
                                 const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format,
                                 BioAPI_BIR_HANDLE* new_template, const BioAPI_DATA* payload,
                                 BioAPI_UUID* template_uuid);
BioAPI_RETURN ProcessWork(const OperationContext& context, const BioAPI_INPUT_BIR* captured,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format, BioAPI_BIR_HANDLE* processed);
// The matching work runs after the security status check (`status`, which
// has replaced the requested FMR by the effective one) and ends with its
// update; `quality` is what the update records.
BioAPI_RETURN VerifyMatchWork(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                              const BioAPI_INPUT_BIR* processed, const BioAPI_INPUT_BIR* reference,
                              BioAPI_QUALITY quality, BioAPI_BOOL* result, BioAPI_FMR* fmr_achieved);
BioAPI_RETURN IdentifyMatchWork(const OperationContext& context, SecurityStatus& status, BioAPI_QUALITY quality,
                                BioAPI_FMR max_fmr, const BioAPI_INPUT_BIR* processed,
                                const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                                std::uint32_t max_results, std::uint32_t* number_of_results,
                                BioAPI_CANDIDATE** candidates, std::int32_t timeout);
// The one enrolment entry of BioSPI_Enroll and unit control 0x101, run
// with the module lock held: the purposes, then the session's busy lock
// (0x01000119 when the sensor is in use), then the three-capture enrolment.
BioAPI_RETURN EnrollWork(const OperationContext& context, BioAPI_BIR_PURPOSE purpose,
                         BioAPI_BIR_PURPOSE companion_purpose, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format,
                         BioAPI_BIR_HANDLE* new_template, BioAPI_BIR_HANDLE* companion_template, std::int32_t timeout);
BioAPI_RETURN VerifyWithCapture(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                                const BioAPI_INPUT_BIR* reference, BioAPI_BOOL* result, BioAPI_FMR* fmr_achieved,
                                std::int32_t timeout);
BioAPI_RETURN IdentifyWithCapture(const OperationContext& context, SecurityStatus& status, BioAPI_FMR max_fmr,
                                  const BioAPI_IDENTIFY_POPULATION* population, std::uint32_t total_templates,
                                  std::uint32_t max_results, std::uint32_t* number_of_results,
                                  BioAPI_CANDIDATE** candidates, std::int32_t timeout);

// Unit controls 1 to 5, run under the session's busy lock.
BioAPI_RETURN SensorControlWork(const OperationContext& context, std::uint32_t control_code,
                                const BioAPI_DATA* input);

// Unit control 0x101 on the call's own session: the request must name that
// session and carry no pointers (0x0100010B), then the checks of the exported
// enrolment entry and the enrolment.
BioAPI_RETURN EnrollHelperEx(const OperationContext& context, const EnrollRequest& request, EnrollResult& result);

}  // namespace torven::veinprovider
