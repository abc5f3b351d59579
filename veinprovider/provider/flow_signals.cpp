/*
 * Each function plays one fixed sequence on the CaptureGuide it is given and keeps no state, so
 * the order of the calls is the order the guide receives them. In every failure sequence LED 2 is
 * switched off before LED 1 goes on.
 */
#include "veinprovider/provider/flow_signals.h"

namespace torven::veinprovider {
namespace {

constexpr int kOff = 0;
constexpr int kOn = 1;
constexpr int kBlink = 2;

void SignalFailure(CaptureGuide& guide) {
  guide.SetPilotLeds(kLed2, kOff);
  guide.SetPilotLeds(kLed1, kOn);
  guide.SignalBuzzer(64, 2);
}

}  // namespace

void SignalBeforeCapture(CaptureGuide& guide, Flow flow) {
  if (flow == Flow::kMatching) guide.SignalBuzzer(0, 1);
  guide.SetPilotLeds(kLed1, kOff);
  guide.SetPilotLeds(kLed2, kBlink);
  if (flow == Flow::kEnrolment) guide.SignalBuzzer(0, 1);
}

void SignalAfterCapture(CaptureGuide& guide) {
  guide.SetPilotLeds(kLed1, kOff);
  guide.SetPilotLeds(kLed2, kOn);
}

void SignalCaptureFailed(CaptureGuide& guide, BioAPI_RETURN code) {
  // Only the low 16 bits are compared, so a cancel is recognised whatever the high bits hold. It
  // leaves the LEDs as they are.
  if ((code & 0xFFFF) == BioAPIERR_USER_CANCELLED) {
    guide.SignalBuzzer(128, 1);
    return;
  }
  SignalFailure(guide);
}

void SignalAccepted(CaptureGuide& guide) {
  guide.SignalBuzzer(0, 2);
  guide.SetPilotLeds(kLed1, kOff);
  guide.SetPilotLeds(kLed2, kOn);
}

void SignalRefused(CaptureGuide& guide, Flow flow) {
  if (flow == Flow::kEnrolment) {
    SignalFailure(guide);
    return;
  }
  guide.SignalBuzzer(64, 2);
  guide.SetPilotLeds(kLed2, kOff);
  guide.SetPilotLeds(kLed1, kOn);
}

}  // namespace torven::veinprovider
