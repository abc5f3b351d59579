// The provider's settings: DWORD values under its component key of the
// BioAPI registry (HKLM\Software\NORTAVI\BioAPI\BSP\{uuid}\Custom, Option
// and Debug) and the [Config] section of its INI file beside the module.
//
// Most are read once, when the module is loaded into a process, into the
// process's settings; CaptureImage and DisplayPosition are read at each use.
// A value that is missing, of more than 4 bytes, or (for the counts) out of
// its range gives its default; an INI value that is not a whole decimal
// number counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>

#include "veinprovider/provider/provider_identity.h"

namespace torven::veinprovider {

// Threads that share an identification at most: more than the machines it
// runs on have processors would only add switching.
inline constexpr std::uint32_t kMaxIdentifyThreads = 64;

struct ProviderSettings {
  std::uint32_t finger_stable_check_frame = 3;
  std::uint32_t outline_stable_check_frame = 3;
  std::uint32_t led_stable_check_frame = 1;
  std::uint32_t finger_stable_check_frame_for_auth = 3;
  std::uint32_t outline_stable_check_frame_for_auth = 3;
  std::uint32_t led_stable_check_frame_for_auth = 1;
  std::uint32_t capture_retry = 5;
  std::uint32_t ref_led_power = 32;
  std::uint32_t enroll_threshold = 2678;
  std::uint32_t fo_tight_check = 0;
  std::uint32_t fo_extend_check = 1;
  std::uint32_t default_format_index = 0;  // into the identity's format table
  std::uint32_t identify_threads = 0;       // 1..64; 0: one per processor
  bool loaded = false;                      // the Debug values have been read
};

// The INI file of `identity` in the folder of `module_file`; in the machine's
// modules folder (the system folder) when that has no folder part.
std::filesystem::path SettingsFilePath(const std::filesystem::path& module_file,
                                       const ProviderIdentity& identity = kIdentity);

// Reads every load-time setting of `identity` from the registry and from
// `ini_file`.
ProviderSettings ReadProviderSettings(const std::filesystem::path& ini_file,
                                      const ProviderIdentity& identity = kIdentity);

// The process's settings: loaded by the module's load hook, reset when it
// is unloaded.
void LoadProviderSettings(const std::filesystem::path& module_file);
void ResetProviderSettings();
const ProviderSettings& CurrentSettings();

std::uint32_t FingerStableCheckFrame();
std::uint32_t OutlineStableCheckFrame();
std::uint32_t LEDStableCheckFrame();
std::uint32_t FingerStableCheckFrameForAuth();
std::uint32_t OutlineStableCheckFrameForAuth();
std::uint32_t LEDStableCheckFrameForAuth();
std::uint32_t CaptureRetry();
std::uint32_t RefLEDPower();
std::uint32_t EnrollThreshold();
std::uint32_t FOTightCheck();
std::uint32_t FOExtendCheck();
std::uint32_t IdentifyThreads();
bool SettingsLoaded();
BioAPI_BIR_BIOMETRIC_DATA_FORMAT DefaultFormat();

// Read from the registry at each use; 0 when missing.
std::uint32_t ReadCaptureImage();
std::uint32_t ReadDisplayPosition();

}  // namespace torven::veinprovider
