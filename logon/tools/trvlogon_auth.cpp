/*
 * Runs the screen's authentication, the finger watch and the emergency-key check from a command
 * line. RunAuthenticate and RunWatch share one path: parse the operands, plug a simulated sensor
 * if a keys file is named, then watch, authenticate or do both. The sensor is held in a local of
 * the command, so it stays plugged until the work is over. The finger watcher reports through
 * callbacks, which ToolWatcher turns into one blocking wait. Passwords and the emergency key are
 * read from the input stream, not from the operands.
 */
#include "logon/tools/trvlogon_auth.h"

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>

#include "logon/common/finger_watcher/finger_watcher.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"
#include "platform/ui/render/window_snapshots.h"
#include "sim/tools/sensor_machine.h"

namespace torven::logon {
namespace {

namespace tools = platform::tools;
namespace text = platform::text;

std::string Hex(std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", code);
  return buffer;
}

// Waits for one finger or one failed wait, and tells which.
class ToolWatcher final : public CFingerWatcher {
 public:
  // Shuts down here, while the mutex, condition and text still exist, because a callback may use
  // them until then; the base destructor would run after they are gone.
  ~ToolWatcher() override { Shutdown(); }

  // The outcome once the watch ended: detected, or the failure's words.
  std::string AwaitOutcome() {
    std::unique_lock lock(mutex_);
    // The test covers an outcome set before the wait began as well as spurious wake-ups. Empty
    // means still watching, so End must not be given an empty text.
    ended_.wait(lock, [this] { return !outcome_.empty(); });
    return outcome_;
  }

 protected:
  com::HRESULT OnFingerDetected() override {
    End("finger detected");
    return com::S_OK;
  }
  void OnWatchFailure(bool is_error, const std::u16string& text) override {
    ReportWatchFailure(is_error, text, 801, 802);
    // A report that is not an error leaves the wait going; only a finger or an error ends it.
    if (is_error) End("the watch stopped: " + text::Utf16ToUtf8Lossy(text));
  }

 private:
  void End(std::string outcome) {
    {
      // The lock is released before the notification, so the woken thread does not run straight
      // into a held mutex.
      const std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
    }
    ended_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string outcome_;
};

constexpr std::uint32_t kDefaultSensor = 0x4B370001;

// What authenticate and watch take: [--unlock] [--firmware-keys FILE
// [--sensor SENSOR]] [--snapshots DIR] in any order, then MODE and a name
// or group.
struct RunOptions {
  std::u16string screen = u"LOGON";
  std::string keys_file;
  std::uint32_t sensor = kDefaultSensor;
  std::string snapshots;
  int mode = -1;  // none given
  std::u16string name;
};

std::optional<RunOptions> ParseRunOptions(const std::vector<std::string>& operands) {
  RunOptions options;
  std::size_t at = 0;
  // Options end at the first operand without two dashes. After MODE they are no longer recognised:
  // in "0 --unlock" the second operand becomes the name, and in "0 ann --unlock" it is one too
  // many and refused.
  for (; at < operands.size() && operands[at].starts_with("--"); ++at) {
    const std::string& option = operands[at];
    if (option == "--unlock") {
      options.screen = u"UNLOCK";
      continue;
    }
    // Every option but --unlock takes the next operand as its value, even one that itself starts
    // with dashes.
    if (at + 1 >= operands.size()) return std::nullopt;
    const std::string& value = operands[++at];
    if (option == "--firmware-keys") {
      options.keys_file = value;
    } else if (option == "--snapshots") {
      options.snapshots = value;
    } else if (option == "--sensor") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.sensor, 16);
      // Parsing stops at the first character that is no hex digit, so the end must be checked too,
      // and the length must be exactly eight: 4B370001 passes, 4B37 and 0x4B370001 do not.
      if (error != std::errc() || end != value.data() + value.size() || value.size() != 8) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (at < operands.size()) {
    const std::string& mode = operands[at++];
    if (mode.size() != 1 || mode[0] < '0' || mode[0] > '2') return std::nullopt;
    options.mode = mode[0] - '0';
  }
  if (at < operands.size()) options.name = text::Utf8ToUtf16Lossy(operands[at++]);
  // Modes 0 and 2 need a name, mode 1 may go without a group. A missing mode passes here, and each
  // command decides whether it accepts that.
  if (at < operands.size() || (options.mode != 1 && options.mode != -1 && options.name.empty())) return std::nullopt;
  return options;
}

// A simulated K-7 in this process while the run needs it, when the options
// ask for one (this machine has no sensor of its own); nothing when they do
// not, or when it cannot be plugged (told on `err`).
std::optional<sim::tools::SensorMachine> PlugSensor(const RunOptions& options, std::ostream& err) {
  if (options.keys_file.empty()) return std::nullopt;
  // Text written to steps is dropped with it; only err reaches the user.
  std::ostringstream steps;
  auto machine = sim::tools::StartKeyedSensor(options.keys_file, options.sensor, steps, err);
  if (!machine) err << "trvlogon: the simulated sensor was not plugged\n";
  return machine;
}

// One authentication run of the screen, as the tile provider makes it once
// a mode and its inputs are there.
int Authenticate(const RunOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  ScrnModalHubAuthCred screen(options.screen);
  // Load must come first: it sets the mode and the group from stored settings and would overwrite
  // the values given below.
  screen.Load();
  screen.SetMode(options.mode);
  if (options.mode == 1) {
    screen.inputs().group = options.name;
  } else {
    const LogonName parts = SplitLogonName(options.name);
    screen.inputs().domain = parts.domain;
    screen.inputs().user = parts.user;
  }
  if (options.mode == 2) {
    // Only mode 2 reads from the input; modes 0 and 1 leave it untouched.
    const auto password = tools::ReadSecretLine(in);
    if (!password) {
      err << "trvlogon: the password is " << tools::kSecretRefused << '\n';
      return tools::kExitFailed;
    }
    screen.inputs().password = SecureString(std::u16string_view(password->data(), password->size()));
  }
  AuthOutput output;
  com::HRESULT hr;
  {
    // The inner scope destroys the snapshots, which were given the same stream, before the result
    // is written to it.
    std::optional<platform::ui::WindowSnapshots> snapshots;
    if (!options.snapshots.empty()) snapshots.emplace(options.snapshots, out);
    hr = screen.Authenticate(output);
  }
  if (hr == com::S_OK) {
    // Only the password's length is shown, one asterisk per UTF-16 unit: abc gives ***.
    out << "verified: " << text::Utf16ToUtf8Lossy(output.domain.view()) << '\\'
        << text::Utf16ToUtf8Lossy(output.user.view()) << " (password " << std::string(output.password.view().size(), '*')
        << ")\n";
    return tools::kExitOk;
  }
  // Failure codes are negative and S_OK is 0, so a positive value is another success code and is
  // taken as a cancel: 1 prints 0x00000001. Negative values fall through to the error text below.
  if (hr > 0) {
    out << "cancelled (" << Hex(static_cast<std::uint32_t>(hr)) << ")\n";
    return tools::kExitFailed;
  }
  err << "trvlogon: authentication failed (" << Hex(static_cast<std::uint32_t>(hr)) << "):\n"
      << text::Utf16ToUtf8Lossy(output.message) << '\n';
  return tools::kExitFailed;
}

// Waits for one finger: the watch's outcome on `out`; true when a finger came.
bool WatchForFinger(std::ostream& out, std::ostream& err) {
  ToolWatcher watcher;
  watcher.SetEventSource(MHubCredProvSetting().GetApplication());
  if (const com::HRESULT hr = watcher.Start(); com::FAILED(hr)) {
    err << "trvlogon: the finger watcher did not start (" << Hex(static_cast<std::uint32_t>(hr)) << ")\n";
    return false;
  }
  watcher.StartWatching(true);
  // Flushed at once, because the next call may block for a long time and the user must see the
  // prompt first.
  out << "watching: lay a finger on the sensor\n" << std::flush;
  out << watcher.AwaitOutcome() << '\n' << std::flush;
  // The outcome text does not tell success from failure, so the watcher's state decides.
  return watcher.state() != CFingerWatcher::WatchState::kFailed;
}

}  // namespace

int RunAuthenticate(const std::vector<std::string>& operands, std::istream& in, std::ostream& out, std::ostream& err) {
  const auto options = ParseRunOptions(operands);
  if (!options || options->mode == -1) return tools::kExitUsage;
  const auto machine = PlugSensor(*options, err);
  // No machine is a failure only when a keys file was named; without one it is the normal case.
  if (!options->keys_file.empty() && !machine) return tools::kExitFailed;
  return Authenticate(*options, in, out, err);
}

int RunWatch(const std::vector<std::string>& operands, std::istream& in, std::ostream& out, std::ostream& err) {
  const auto options = ParseRunOptions(operands);
  // A missing mode means watch only. Mode 2, the one that reads a password, is refused.
  if (!options || options->mode == 2) return tools::kExitUsage;
  // Lives to the end of the function, so the same sensor serves both the watch and the run after
  // it.
  const auto machine = PlugSensor(*options, err);
  if (!options->keys_file.empty() && !machine) return tools::kExitFailed;
  if (!WatchForFinger(out, err)) return tools::kExitFailed;
  // The screen starts its run by itself once the finger lies there.
  return options->mode == -1 ? tools::kExitOk : Authenticate(*options, in, out, err);
}

int RunCheckEmergencyKey(std::istream& in, std::ostream& out, std::ostream& err) {
  const auto key = tools::ReadSecretLine(in);
  if (!key) {
    err << "trvlogon: the emergency key is " << tools::kSecretRefused << '\n';
    return tools::kExitFailed;
  }
  std::u16string message;
  MHubCredProv prov;
  // Any result but 0 ends in the same exit code, so the number is printed to tell a wrong key (86)
  // from other errors.
  const std::uint32_t result = prov.CheckEmergencyKey(std::u16string_view(key->data(), key->size()), message);
  if (result == 0) {
    out << "emergency key accepted\n";
    return tools::kExitOk;
  }
  err << "trvlogon: emergency key refused (" << result << "): " << text::Utf16ToUtf8Lossy(message) << '\n';
  return tools::kExitFailed;
}

}  // namespace torven::logon
