/*
 * Fills one process-wide settings object from the registry and the INI file and serves it through
 * small getters. LoadProviderSettings builds a complete object and then replaces the shared one;
 * before that call, and again after ResetProviderSettings, the getters give the defaults written
 * in ProviderSettings. The placement modes look in the INI file first, while the other values come
 * from the registry alone. ReadCaptureImage and ReadDisplayPosition go around the shared object
 * and open their key at each call. Nothing here takes a lock, so loading and resetting must not
 * overlap with getters on other threads.
 */
#include "veinprovider/provider/provider_settings.h"

#include <string>
#include <system_error>

#include "bioframework/bioapi_registry/bioapi_registry.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"

namespace torven::veinprovider {
namespace {

constexpr char kRegistryBase[] = "NORTAVI\\BioAPI";
constexpr char kIniSection[] = "Config";

// Built on first use, so a getter called before any load finds the defaults instead of an
// unconstructed object.
ProviderSettings& Settings() {
  static ProviderSettings settings;
  return settings;
}

// One subkey of the provider's component key, open for reading.
class SettingsKey {
 public:
  SettingsKey(const ProviderIdentity& identity, const char* subkey) {
    // A machine without a root has no settings; opening its registry would
    // make one.
    std::error_code error;
    // The error_code overload gives false instead of throwing when the root is missing or cannot
    // be queried; Read then answers with defaults and leaves the registry alone.
    present_ = std::filesystem::is_directory(platform::MachineRoot(), error);
    if (!present_) return;
    const std::string path = std::string("BSP\\") + identity.uuid_text + "\\" + subkey;
    (void)registry_.SetKeyPath(path.c_str(), kRegistryBase);
    (void)registry_.OpenKey(bioframework::kKeyRead);
  }

  std::uint32_t Read(const char* name, std::uint32_t default_value) {
    return present_ ? registry_.GetDWORD(name, default_value) : default_value;
  }

  // A value within [low, high], else the default.
  std::uint32_t ReadInRange(const char* name, std::uint32_t default_value, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t value = Read(name, default_value);
    // A value out of range is replaced, not clamped: a stored 31 for FingerStableCheckFrame gives
    // 3, not 30.
    return value >= low && value <= high ? value : default_value;
  }

 private:
  bool present_ = false;
  bioframework::CBioAPIRegistry registry_;
};

// The stability counts beyond 30 frames (or of 0) would keep a capture from
// ever finishing; retries are bounded likewise.
constexpr std::uint32_t kMaxStableCount = 30;
constexpr std::uint32_t kMaxCaptureRetry = 100;

void ReadDebugValues(const ProviderIdentity& identity, ProviderSettings& settings) {
  SettingsKey debug(identity, "Debug");
  // The field's current value serves as the default, so the settings passed in must still hold
  // their initial values; otherwise a missing entry would keep whatever an earlier read left
  // there.
  auto count = [&](const char* name, std::uint32_t& value) {
    value = debug.ReadInRange(name, value, 1, kMaxStableCount);
  };
  count("FingerStableCheckFrame", settings.finger_stable_check_frame);
  count("OutlineStableCheckFrame", settings.outline_stable_check_frame);
  count("LEDStableCheckFrame", settings.led_stable_check_frame);
  count("FingerStableCheckFrameForAuth", settings.finger_stable_check_frame_for_auth);
  count("OutlineStableCheckFrameForAuth", settings.outline_stable_check_frame_for_auth);
  count("LEDStableCheckFrameForAuth", settings.led_stable_check_frame_for_auth);
  settings.capture_retry = debug.ReadInRange("CaptureRetry", settings.capture_retry, 0, kMaxCaptureRetry);
  settings.ref_led_power = debug.Read("RefLEDPower", settings.ref_led_power);
  settings.enroll_threshold = debug.Read("EnrollThreshold", settings.enroll_threshold);
  // The default 0 lies outside the accepted 1 to 64, so it results from a missing entry as well as
  // from a rejected one: a stored 65 gives 0, not 64.
  settings.identify_threads =
      debug.ReadInRange("IdentifyThreads", settings.identify_threads, 1, kMaxIdentifyThreads);
  // Set even when no entry was found, because it records that the read took place; PlacementGate
  // accepts every capture while it is false.
  settings.loaded = true;
}

// A placement mode 0, 1 or 2: the INI file's when valid, else the Option
// key's when valid, else the default.
std::uint32_t ReadPlacementMode(const ProviderIdentity& identity, const std::filesystem::path& ini_file,
                                const char* name, std::uint32_t default_value) {
  constexpr std::uint32_t kModes = 3;
  const auto text = platform::ReadIniValue(ini_file, kIniSection, name);
  // An INI value of 3, or one that does not parse, falls through to the registry, while a valid 0
  // is final and hides a 1 or 2 stored there.
  if (const auto value = text ? platform::ParseIniUnsigned(*text) : std::nullopt; value && *value < kModes) {
    return *value;
  }
  return SettingsKey(identity, "Option").ReadInRange(name, default_value, 0, kModes - 1);
}

std::uint32_t ReadAtUse(const char* subkey, const char* name) { return SettingsKey(kIdentity, subkey).Read(name, 0); }

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& module_file, const ProviderIdentity& identity) {
  const std::filesystem::path folder = module_file.parent_path();
  return (folder.empty() ? platform::ModulesFolder() : folder) / identity.settings_file;
}

ProviderSettings ReadProviderSettings(const std::filesystem::path& ini_file, const ProviderIdentity& identity) {
  ProviderSettings settings;
  // Only the exact value 1 selects entry 1 and anything else gives entry 0, so the index stays
  // within the two formats that both identities fill in.
  settings.default_format_index = SettingsKey(identity, "Custom").Read("IdType", 0) == 1 ? 1 : 0;
  ReadDebugValues(identity, settings);
  settings.fo_tight_check = ReadPlacementMode(identity, ini_file, "FOTightCheck", 0);
  settings.fo_extend_check = ReadPlacementMode(identity, ini_file, "FOExtendCheck", 1);
  return settings;
}

void LoadProviderSettings(const std::filesystem::path& module_file) {
  Settings() = ReadProviderSettings(SettingsFilePath(module_file));
}

void ResetProviderSettings() { Settings() = ProviderSettings{}; }

const ProviderSettings& CurrentSettings() { return Settings(); }

std::uint32_t FingerStableCheckFrame() { return Settings().finger_stable_check_frame; }
std::uint32_t OutlineStableCheckFrame() { return Settings().outline_stable_check_frame; }
std::uint32_t LEDStableCheckFrame() { return Settings().led_stable_check_frame; }
std::uint32_t FingerStableCheckFrameForAuth() { return Settings().finger_stable_check_frame_for_auth; }
std::uint32_t OutlineStableCheckFrameForAuth() { return Settings().outline_stable_check_frame_for_auth; }
std::uint32_t LEDStableCheckFrameForAuth() { return Settings().led_stable_check_frame_for_auth; }
std::uint32_t CaptureRetry() { return Settings().capture_retry; }
std::uint32_t RefLEDPower() { return Settings().ref_led_power; }
std::uint32_t EnrollThreshold() { return Settings().enroll_threshold; }
std::uint32_t FOTightCheck() { return Settings().fo_tight_check; }
std::uint32_t FOExtendCheck() { return Settings().fo_extend_check; }
std::uint32_t IdentifyThreads() { return Settings().identify_threads; }
bool SettingsLoaded() { return Settings().loaded; }
BioAPI_BIR_BIOMETRIC_DATA_FORMAT DefaultFormat() { return kIdentity.formats[Settings().default_format_index]; }

std::uint32_t ReadCaptureImage() { return ReadAtUse("Custom", "CaptureImage"); }
std::uint32_t ReadDisplayPosition() { return ReadAtUse("Option", "DisplayPosition"); }

}  // namespace torven::veinprovider
