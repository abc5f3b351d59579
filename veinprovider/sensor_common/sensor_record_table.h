// The table of sensor records each library keeps: 64 records per process, a
// handle being a record's address. The record type is the library's own;
// claiming (and, in each library, freeing) runs under the table's lock, so
// several threads may open sensors at once.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace torven::veinprovider {

inline constexpr std::size_t kSensorRecordCount = 64;

template <class Record>
struct SensorRecordTable {
  std::mutex claim_mutex;  // claiming and freeing
  std::array<Record, kSensorRecordCount> records;

  // The record `device` points at, when it is one of the table's; else null.
  Record* RecordOf(const Record* device) {
    for (Record& record : records) {
      if (&record == device) return &record;
    }
    return nullptr;
  }

  // Under the claim lock, the first record for which `take` (which marks it
  // taken) answers true; null when it takes none.
  template <class Take>
  Record* ClaimFirst(Take take) {
    std::lock_guard lock(claim_mutex);
    for (Record& record : records) {
      if (take(record)) return &record;
    }
    return nullptr;
  }
};

// Frees every record of this process's library and forgets what it keeps
// across opens (tests).
void ResetSensorRecordsForTesting();

}  // namespace torven::veinprovider
