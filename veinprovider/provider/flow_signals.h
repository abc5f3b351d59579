// The buzzer and pilot-LED sequences of the capture flows, in the order
// the user sees and hears them.
#pragma once

#include "veinprovider/provider/capture_guide.h"

namespace torven::veinprovider {

enum class Flow { kEnrolment, kMatching };

void SignalBeforeCapture(CaptureGuide& guide, Flow flow);
void SignalAfterCapture(CaptureGuide& guide);
// A capture that ended with `code`: cancelled, or failed.
void SignalCaptureFailed(CaptureGuide& guide, BioAPI_RETURN code);
// Enrolment chosen, verification matched, identification found someone.
void SignalAccepted(CaptureGuide& guide);
// Enrolment refused, no match, nobody found.
void SignalRefused(CaptureGuide& guide, Flow flow);

}  // namespace torven::veinprovider
