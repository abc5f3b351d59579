// The capture guide of an attach session, as the entry layer's operations
// use it. Until the capture loop and its dialogs are built, its captures
// answer 0x01000106 (function not supported), its prompts pass and it
// gives no signals.
#pragma once

#include <memory>

#include "veinprovider/provider/capture_guide.h"
#include "veinprovider/provider/operation_work.h"

namespace torven::veinprovider {

std::unique_ptr<CaptureGuide> SessionCaptureGuide(const OperationContext& context);

}  // namespace torven::veinprovider
