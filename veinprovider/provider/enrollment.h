// EnrollFromCaptures: the three-capture enrolment. Each capture gives an
// enrolment template and a companion template of the companion purpose;
// the capture the other two agree with best is chosen. Prompts and signals
// go through the session's capture guide. On every path the capture
// records and the templates not handed out are freed.
#pragma once

#include "bioapi/bioapi_types.h"
#include "veinprovider/provider/capture_guide.h"
#include "veinprovider/provider/session_list.h"

namespace torven::veinprovider {

struct EnrollmentRequest {
  BioAPI_BIR_PURPOSE purpose = BioAPI_PURPOSE_ENROLL;
  BioAPI_BIR_PURPOSE companion_purpose = BioAPI_PURPOSE_VERIFY;
  const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format = nullptr;  // null: the default format
  std::int32_t timeout = 0;
};
struct EnrollmentOutputs {
  BioAPI_BIR_HANDLE* new_template = nullptr;
  BioAPI_BIR_HANDLE* companion_template = nullptr;  // null: the companion is freed
};

// An enrolment purpose other than 3, or a companion purpose other than 1
// or 2: 0x01000115 (another known purpose) or 0x01000117.
BioAPI_RETURN CheckEnrollPurposes(BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_PURPOSE companion_purpose);

// The purposes are checked before anything is shown or captured: an
// enrolment purpose other than 3, or a companion purpose other than 1 or 2,
// gives 0x01000115 (another known purpose) or 0x01000117. Then 0,
// 0x01000118 when cancelled, 0x501 when the captures disagree, or the
// error of a capture or template.
BioAPI_RETURN EnrollFromCaptures(CaptureGuide& guide, SessionList& sessions, BioAPI_HANDLE attach_handle,
                                 const EnrollmentRequest& request, const EnrollmentOutputs& outputs);

}  // namespace torven::veinprovider
