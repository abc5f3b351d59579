// The WDM-side library's command helpers: SensorSimpleCommand runs one
// command packet as a transaction; the shared command builders (CommandsOf)
// run over it. Results: 18 for a record that is not usable; a completed
// transaction s * 65536 + 1 for status s (1 for status 0), but 33 when
// status 0 comes with another data length than the command's; 35 when the
// reply was lost and the sensor reopened; the read's failure when even that
// did not work.
#pragma once

#include <cstdint>

#include "veinprovider/sensor_common/sensor_commands.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

// RESET: the write's failure is answered as it is; the reply's data byte
// becomes the sensor type (0xEE when none came).
int SensorReset(SensorDevice& record);

}  // namespace torven::veinprovider
