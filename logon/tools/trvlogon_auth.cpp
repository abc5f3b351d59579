#include "logon/tools/trvlogon_auth.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "logon/common/finger_watcher/finger_watcher.h"
#include "logon/common/text/split_logon_name.h"
#include "logon/tileprovider/mhub_cred_prov.h"
#include "logon/tileprovider/scrn_auth_cred.h"
#include "platform/text.h"
#include "platform/tools/tool_messages.h"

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
  ~ToolWatcher() override { Shutdown(); }

  // The outcome once the watch ended: detected, or the failure's words.
  std::string AwaitOutcome() {
    std::unique_lock lock(mutex_);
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
    if (is_error) End("the watch stopped: " + text::Utf16ToUtf8Lossy(text));
  }

 private:
  void End(std::string outcome) {
    {
      const std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
    }
    ended_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string outcome_;
};

}  // namespace

int RunAuthenticate(const std::vector<std::string>& operands, std::istream& in, std::ostream& out, std::ostream& err) {
  // [--unlock] MODE [NAME | GROUP]
  std::size_t at = 0;
  std::u16string screen_name = u"LOGON";
  if (at < operands.size() && operands[at] == "--unlock") {
    screen_name = u"UNLOCK";
    ++at;
  }
  if (at >= operands.size() || operands[at].size() != 1 || operands[at][0] < '0' || operands[at][0] > '2') return 2;
  const int mode = operands[at][0] - '0';
  const std::u16string name = at + 1 < operands.size() ? text::Utf8ToUtf16Lossy(operands[at + 1]) : std::u16string();
  if (operands.size() > at + 2 || (mode != 1 && name.empty())) return 2;

  ScrnModalHubAuthCred screen(screen_name);
  screen.Load();
  screen.SetMode(mode);
  if (mode == 1) {
    screen.inputs().group = name;
  } else {
    const LogonName parts = SplitLogonName(name);
    screen.inputs().domain = parts.domain;
    screen.inputs().user = parts.user;
  }
  if (mode == 2) {
    const auto password = tools::ReadSecretLine(in);
    screen.inputs().password = SecureString(std::u16string_view(password.data(), password.size()));
  }
  AuthOutput output;
  const com::HRESULT hr = screen.Authenticate(output);
  if (hr == com::S_OK) {
    out << "verified: " << text::Utf16ToUtf8Lossy(output.domain.view()) << '\\'
        << text::Utf16ToUtf8Lossy(output.user.view()) << " (password " << std::string(output.password.view().size(), '*')
        << ")\n";
    return tools::kExitOk;
  }
  if (hr > 0) {
    out << "cancelled (" << Hex(static_cast<std::uint32_t>(hr)) << ")\n";
    return tools::kExitFailed;
  }
  err << "trvlogon: authentication failed (" << Hex(static_cast<std::uint32_t>(hr)) << "):\n"
      << text::Utf16ToUtf8Lossy(output.message) << '\n';
  return tools::kExitFailed;
}

int RunWatch(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
  if (!operands.empty()) return 2;
  ToolWatcher watcher;
  watcher.SetEventSource(MHubCredProvSetting().GetApplication());
  if (const com::HRESULT hr = watcher.Start(); com::FAILED(hr)) {
    err << "trvlogon: the finger watcher did not start (" << Hex(static_cast<std::uint32_t>(hr)) << ")\n";
    return tools::kExitFailed;
  }
  watcher.StartWatching(true);
  out << "watching: lay a finger on the sensor\n" << std::flush;
  out << watcher.AwaitOutcome() << '\n';
  return watcher.state() == CFingerWatcher::WatchState::kFailed ? tools::kExitFailed : tools::kExitOk;
}

int RunCheckEmergencyKey(std::istream& in, std::ostream& out, std::ostream& err) {
  const auto key = tools::ReadSecretLine(in);
  std::u16string message;
  MHubCredProv prov;
  const std::uint32_t result = prov.CheckEmergencyKey(std::u16string_view(key.data(), key.size()), message);
  if (result == 0) {
    out << "emergency key accepted\n";
    return tools::kExitOk;
  }
  err << "trvlogon: emergency key refused (" << result << "): " << text::Utf16ToUtf8Lossy(message) << '\n';
  return tools::kExitFailed;
}

}  // namespace torven::logon
