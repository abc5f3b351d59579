// Command transactions of the WDM-side library: the packet written on pipe
// 0x01, the reply read from pipe 0x82 as every reader reads it (length
// field, data, status byte: each a read of exactly that size), and the
// recovery when a reply cannot be read.
//
// Recovery (SensorRecover): the record stays held, in state recovering, the
// whole time. Its frame buffer is set aside and its device closed; after
// 3000 ms the record is opened again in place (a full open: reset and key
// search) up to "RECOVERY_NUM" times (0 to 10; 4 when unreadable), 700 ms
// after each failed attempt (with 0 attempts there is nothing to wait for). A reopened sensor gets its frame buffer back
// and its remembered LEDs replayed, and the interrupted operation answers
// 35. When no attempt works the record is left lost (18 until its holder
// closes it) and the operation answers the read's failure. A record that is
// opening or already recovering does not recover again: the failure is
// answered at once. All waits run on the injectable clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_interface_wdm/sensor_record.h"

namespace torven::veinprovider {

inline constexpr char kRecoverySettingsKey[] = "SOFTWARE\\NORTAVI\\BioAPI\\UTIL";
inline constexpr char kRecoveryCountValue[] = "RECOVERY_NUM";
inline constexpr std::uint32_t kDefaultRecoveryCount = 4;
inline constexpr std::uint32_t kMostRecoveryCount = 10;

// The number of reopen attempts: "RECOVERY_NUM", clamped to 0..10.
std::uint32_t SensorRecoveryCount();

// Reads one reply. The data go to `destination` (as much as fits; the rest
// is read and dropped); `*length` (may be null) gets the data length the
// sensor sent. The status s as s * 65536 + 1; when a read fails, or the
// length field is malformed, what SensorRecover makes of the read's code.
int SensorReadReply(SensorDevice& record, std::span<std::uint8_t> destination, std::size_t* length);

// The recovery above; `error` is the failed read's code.
int SensorRecover(SensorDevice& record, int error);

// One transaction: writes the packet (its failure shows up as a failed
// reply read), then SensorReadReply.
int SensorTransact(SensorDevice& record, std::span<const std::uint8_t> packet, std::span<std::uint8_t> destination,
                   std::size_t* length);

// The sensor authentication's way to run a command on this record: the
// status byte and the reply data, or nothing when the reply was not read.
SensorSendCommand RecordSender(SensorDevice& record);

}  // namespace torven::veinprovider
