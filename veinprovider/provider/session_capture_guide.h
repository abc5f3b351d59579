// The capture guide of an attach session, as the entry layer's operations
// use it: captures through the capture loop (guide dialog or state
// callback), the enrolment prompts, and the buzzer and pilot-LED signals on
// the session's sensor. The guide refers to `context`, which outlives it.
#pragma once

#include <memory>

#include "veinprovider/provider/capture_guide.h"
#include "veinprovider/provider/operation_work.h"

namespace torven::veinprovider {

std::unique_ptr<CaptureGuide> SessionCaptureGuide(const OperationContext& context);

}  // namespace torven::veinprovider
