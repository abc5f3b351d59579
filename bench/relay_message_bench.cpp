// An identify-match request over a population of encrypted 520-byte records,
// as the relay handles it: the server copies the call's population into the
// message, writes it and builds the channel message; the client splits it,
// reads it back into a fresh message; both messages are freed (wiped).
// Target: 10,000 records within 100 ms on one core, linear from 1,000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "remotesensor/protocol/vc_copy.h"
#include "remotesensor/protocol/vc_message.h"
#include "remotesensor/protocol/vc_messages.h"

namespace {

using namespace torven;
using namespace torven::remotesensor;

constexpr std::size_t kRecordBytes = 520;

struct Population {
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<BioAPI_BIR> members;
};

Population MakePopulation(std::size_t count) {
  Population population;
  population.data.resize(count);
  population.members.resize(count);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < count; ++i) {
    population.data[i].resize(kRecordBytes);
    for (std::uint8_t& byte : population.data[i]) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    BioAPI_BIR& bir = population.members[i];
    bir.Header.HeaderVersion = 0x20;
    bir.Header.Type = BioAPI_BIR_DATA_TYPE_PROCESSED | BioAPI_BIR_DATA_TYPE_ENCRYPTED;
    bir.Header.Purpose = BioAPI_PURPOSE_ENROLL_FOR_IDENTIFICATION_ONLY;
    bir.BiometricData = {kRecordBytes, population.data[i].data()};
  }
  return population;
}

void BM_IdentifyMatchRequestRoundTrip(benchmark::State& state) {
  const Population population = MakePopulation(static_cast<std::size_t>(state.range(0)));
  BioAPI_BIR_ARRAY_POPULATION array{static_cast<std::uint32_t>(population.members.size()),
                                    const_cast<BioAPI_BIR*>(population.members.data())};
  BioAPI_IDENTIFY_POPULATION call_population{BioAPI_ARRAY_TYPE, {}};
  call_population.BIRs.BIRArray = &array;
  BioAPI_BIR_HANDLE probe = 1;
  BioAPI_INPUT_BIR processed{BioAPI_BIR_HANDLE_INPUT, {}};
  processed.InputBIR.BIRinBSP = &probe;

  std::size_t message_bytes = 0;
  for (auto _ : state) {
    CVCData_IdentifyMatch request;
    request.bsp_handle = 0x00800001;
    request.processed_bir = VCCopyInputBIR(request.storage(), processed);
    request.population = VCCopyIdentifyPopulation(request.storage(), call_population);
    request.max_number_of_results = 1;
    CSecureBuffer payload;
    request.WriteRequest(payload);
    CSecureBuffer message;
    VCBuildMessage(1, VCDataType::kIdentifyMatch, 2, 3, 4, payload, message);
    message_bytes = message.size();

    const std::optional<VCMessage> split = SplitMessage({message.data(), message.size()});
    CVCData_IdentifyMatch received;
    if (!split || received.ReadRequest(split->payload) != VCReadResult::kWhole) std::abort();
    benchmark::DoNotOptimize(received.population.BIRs.BIRArray->Members);
  }
  state.counters["message_MiB"] = static_cast<double>(message_bytes) / (1 << 20);
}
BENCHMARK(BM_IdentifyMatchRequestRoundTrip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
