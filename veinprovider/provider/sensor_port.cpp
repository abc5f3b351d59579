/*
 * Forwards sensor operations to the linked sensor library through a replaceable port. Sensor()
 * reads one atomic pointer that starts at the library's port; an override swaps in another port
 * and restores the earlier one when it goes. Nested overrides must therefore end in reverse order
 * of their making.
 */
#include "veinprovider/provider/sensor_port.h"

#include <atomic>

namespace torven::veinprovider {
namespace {

// The sensor interface library this build links.
class LibraryPort final : public SensorPort {
 public:
  int OpenById(const char* instance_id, SensorDevice*& device) override {
    return SensorOpenById(&device, instance_id);
  }
  int Close(SensorDevice* device) override { return SensorClose(device); }
  int CaptureFrame(SensorDevice* device, CaptureParameters parameters, FrameImage image) override {
    // The 1 asks for a single frame, matching the fixed one-frame size of `image`.
    return SensorCaptureFrames(device, 1, parameters.data(), image.data());
  }
  int ControlBuzzer(SensorDevice* device, std::uint8_t mode, std::uint8_t parameter1,
                    std::uint8_t parameter2) override {
    return SensorControlBuzzer(device, mode, parameter1, parameter2);
  }
  int ControlPilotLed(SensorDevice* device, std::uint8_t mask, std::uint8_t mode, std::uint8_t parameter1,
                      std::uint8_t parameter2) override {
    return SensorControlPilotLed(device, mask, mode, parameter1, parameter2);
  }
};

LibraryPort library_port;
std::atomic<SensorPort*> current_port{&library_port};

}  // namespace

SensorPort& Sensor() { return *current_port.load(std::memory_order_acquire); }

// The exchange returns the replaced port in the same atomic step. Its release half pairs with the
// acquire in Sensor(), so a thread that sees the new port also sees it fully built.
SensorPortOverride::SensorPortOverride(SensorPort& port)
    : previous_(current_port.exchange(&port, std::memory_order_acq_rel)) {}

SensorPortOverride::~SensorPortOverride() { current_port.store(previous_, std::memory_order_release); }

}  // namespace torven::veinprovider
