// The state file holds two lines: "placement <n>" (the last placement's
// number) and "finger <seed>" or "finger none".
#include "sim/finger/finger_placement.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine_root.h"
#include "platform/mutex.h"
#include "platform/settings/private_file.h"

namespace torven::sim {
namespace {

namespace fs = std::filesystem;

struct SensorState {
  std::uint32_t placement = 0;
  std::optional<std::uint64_t> finger;
};

fs::path StateFile(std::uint32_t sensor_instance) {
  char name[32];
  std::snprintf(name, sizeof name, "%08x.finger", sensor_instance);
  return platform::MachineFolder("devices/k7") / name;
}

platform::Result<SensorState> ReadState(std::uint32_t sensor_instance) {
  using Read = platform::Result<SensorState>;
  std::ifstream file(StateFile(sensor_instance));
  if (!file) return SensorState{};  // never touched: no finger, no placement yet
  std::string placement_word;
  std::string finger_word;
  std::string finger_text;
  SensorState state;
  if (!(file >> placement_word >> state.placement >> finger_word >> finger_text) || placement_word != "placement" ||
      finger_word != "finger") {
    return Read::Error(platform::kErrorInvalidData);
  }
  if (finger_text != "none") {
    std::istringstream seed_text(finger_text);
    std::uint64_t seed = 0;
    if (!(seed_text >> seed) || !seed_text.eof()) return Read::Error(platform::kErrorInvalidData);
    state.finger = seed;
  }
  return state;
}

// Written to a new temporary file and renamed, so a reader in another
// process sees the old state or the new one.
platform::Status WriteState(std::uint32_t sensor_instance, const SensorState& state) {
  std::ostringstream text;
  text << "placement " << state.placement << "\nfinger ";
  if (state.finger) {
    text << *state.finger << '\n';
  } else {
    text << "none\n";
  }
  const std::string bytes = std::move(text).str();
  constexpr mode_t kStateMode = 0644;
  return platform::files::WriteFileAtomically(StateFile(sensor_instance), platform::files::AsBytes(bytes), kStateMode);
}

// Reads, changes and writes the state under a machine-wide lock of the
// sensor, so that placements made at once by several processes all count.
template <class Change>
platform::Status ChangeState(std::uint32_t sensor_instance, Change change) {
  char name[40];
  std::snprintf(name, sizeof name, "TorvenK7Finger-%08x", sensor_instance);
  auto lock = platform::Mutex::Create(name);
  if (!lock) return lock.error();
  const platform::WaitResult waited = (*lock)->Wait(platform::kInfinite);
  if (waited != platform::WaitResult::kSignalled && waited != platform::WaitResult::kAbandoned) {
    return platform::kErrorAccessDenied;
  }
  auto state = ReadState(sensor_instance);
  if (!state) state = SensorState{};  // a damaged file is replaced
  change(*state);
  const platform::Status written = WriteState(sensor_instance, *state);
  static_cast<void>((*lock)->Release());
  return written;
}

}  // namespace

platform::Status PlaceFinger(std::uint32_t sensor_instance, std::uint64_t finger_seed) {
  return ChangeState(sensor_instance, [&](SensorState& state) {
    state.placement += 1;
    state.finger = finger_seed;
  });
}

platform::Status LiftFinger(std::uint32_t sensor_instance) {
  return ChangeState(sensor_instance, [](SensorState& state) { state.finger.reset(); });
}

platform::Result<std::optional<FingerOnSensor>> FingerOn(std::uint32_t sensor_instance) {
  using Found = platform::Result<std::optional<FingerOnSensor>>;
  const auto state = ReadState(sensor_instance);
  if (!state) return Found::Error(state.error());
  if (!state->finger) return std::optional<FingerOnSensor>{};
  return std::optional<FingerOnSensor>{FingerOnSensor{*state->finger, state->placement}};
}

}  // namespace torven::sim
