// Records imported into the finger-vein provider's work: a record with a
// header, data type, purpose, format and data from the input goes through
// template creation (as a capture) and matching (as probe, reference and
// population member) on a session without sensor. Byte 0 picks the road.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/matching.h"
#include "veinprovider/provider/record_work.h"
#include "veinprovider/provider/session_list.h"

using namespace torven::veinprovider;

namespace {

constexpr BioAPI_HANDLE kHandle = 0x00800001;

// The input as a record: its header bytes first, the rest its data.
OwnedBir RecordFrom(const std::uint8_t* data, std::size_t size) {
  OwnedBir record;
  const std::size_t header = size < sizeof(BioAPI_BIR_HEADER) ? size : sizeof(BioAPI_BIR_HEADER);
  std::memcpy(&record.get().Header, data, header);
  (void)AttachBirData(record.get(), {data + header, size - header});
  return record;
}

void Run(SessionList& sessions, std::uint8_t road, const BioAPI_BIR& record) {
  BioAPI_BIR_HANDLE made = 0;
  const BioAPI_INPUT_BIR whole{BioAPI_FULLBIR_INPUT, {.BIR = const_cast<BioAPI_BIR*>(&record)}};
  switch (road % 3) {
    case 0:
      (void)(road & 4 ? CreateTemplateRecord(sessions, kHandle, &whole, made)
                      : ProcessRecord(sessions, kHandle, &whole, made));
      break;
    case 1: {
      MatchOutcome outcome;
      (void)MatchProcessed(sessions, kHandle, road, &whole, &whole, outcome);
      break;
    }
    default: {
      BioAPI_BIR members[2] = {record, record};
      BioAPI_BIR_ARRAY_POPULATION array{2, members};
      const BioAPI_IDENTIFY_POPULATION population{BioAPI_ARRAY_TYPE, {.BIRArray = &array}};
      std::vector<Candidate> found;
      (void)IdentifyInPopulation(sessions, kHandle, &whole, &population, IdentifyRequest{road, 2, 1, -1}, found);
      break;
    }
  }
  if (made != 0) (void)sessions.FreeRecord(kHandle, made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::unique_ptr<SessionList> sessions = [] {
    auto made = SessionList::Create();
    if (made != nullptr) (void)made->CreateSession(kHandle, kNoSensor);
    return made;
  }();
  if (sessions == nullptr) return 0;
  const OwnedBir record = RecordFrom(data + 1, size - 1);
  Run(*sessions, data[0], record.get());
  return 0;
}
