/*
 * Starts a sensor machine with the driver model that fits the chosen road, then runs the same
 * capture over one of two sensor interface libraries. The framework road calls the library linked
 * into this program, while the WDM road loads a module and calls its export. Both get the plugged
 * sensor's firmware by reference, so the machine has to stay alive until the capture returns.
 */
#include "sim/tools/driver_capture.h"

#include <memory>

#include "platform/host.h"
#include "platform/module_loader.h"
#include "platform/tools/tool_messages.h"
#include "sim/tools/library_capture.h"
#include "sim/tools/sensor_machine.h"

namespace torven::sim::tools {
namespace {

// Captures through the WDM road's module beside trvsim.
int CaptureThroughWdmRoad(K7Firmware& firmware, const SessionOptions& options, std::ostream& out,
                          std::ostream& err) {
  // Looked up by full path in the program's own folder, so the working directory does not matter.
  const auto module = platform::Module::Load(platform::HostProgramPath().parent_path() / kWdmRoadModule);
  if (!module) {
    err << "trvsim: cannot load " << kWdmRoadModule << " beside trvsim: "
        << platform::tools::DescribeError(module.error()) << "; " << platform::Module::LastLoadError() << '\n';
    return 1;
  }
  // The cast checks nothing: the export must have exactly the signature of LibraryCaptureFunction,
  // and the module must agree with this program on the layout of the types passed by reference.
  const auto capture = reinterpret_cast<LibraryCaptureFunction>((*module)->Resolve(kWdmRoadCaptureName));
  if (capture == nullptr) {
    err << "trvsim: " << kWdmRoadModule << " has no " << kWdmRoadCaptureName << '\n';
    return 1;
  }
  return capture(firmware, options, out, err);
}

}  // namespace

int RunDriverCapture(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  // The driver model and the library must belong to the same road, so options.road decides both,
  // here and at the branch below.
  const DriverModel model = options.road == SensorRoad::kWdm ? DriverModel::kWdm : DriverModel::kFramework;
  auto machine = SensorMachine::Start(options.sensor, options.driver, out, err, model);
  if (!machine) return 1;
  if (options.road == SensorRoad::kWdm) return CaptureThroughWdmRoad(machine->Firmware(), options, out, err);
  return CaptureThroughLibrary(machine->Firmware(), options, out, err);
}

}  // namespace torven::sim::tools
