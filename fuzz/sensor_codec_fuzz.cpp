// Fuzz target of the sensor protocol codec: any bytes from the pipes or from
// a command's output buffer must decode or be refused without a crash;
// whatever decodes must encode back to the same bytes, and a reply read
// piece by piece must agree with the same reply parsed whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sensor/sensor_codec.h"

namespace {

using namespace torven::sensor;

void CheckReply(std::span<const std::uint8_t> bytes) {
  const auto reply = ParseSensorReply(bytes);
  std::size_t at = 0;
  auto read_exact = [&](std::span<std::uint8_t> into) {
    if (bytes.size() - at < into.size()) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
    at += into.size();
    return true;
  };
  std::vector<std::uint8_t> data;
  const auto status = ReadSensorReply(read_exact, data);
  if (reply.has_value() != status.has_value()) std::abort();
  if (!reply) return;
  if (*status != reply->status || at != reply->size || !std::ranges::equal(data, reply->data)) std::abort();
  if (reply->data.size() > kSensorMaxReplyData) std::abort();
  // The shortest form of the same reply parses to the same reply.
  const std::vector<std::uint8_t> again = EncodeSensorReply(reply->status, reply->data);
  const auto reparsed = ParseSensorReply(again);
  if (!reparsed || reparsed->size != again.size() || !std::ranges::equal(reparsed->data, reply->data)) std::abort();
}

void CheckPackets(std::span<const std::uint8_t> bytes) {
  while (const auto packet = DecodeSensorPacket(bytes)) {
    const auto encoded = EncodeSensorPacket(packet->code, packet->payload);
    if (!encoded || !std::ranges::equal(encoded->Bytes(), bytes.first(packet->size))) std::abort();
    bytes = bytes.subspan(packet->size);
  }
}

void CheckCommandOutput(std::span<const std::uint8_t> bytes) {
  const auto output = ParseCommandOutput(bytes);
  if (!output) return;
  if (output->data.size() > kSensorMaxReplyData || output->data.size() + kSensorCommandOutputHeader > bytes.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckReply(bytes);
  CheckPackets(bytes);
  CheckCommandOutput(bytes);
  return 0;
}
