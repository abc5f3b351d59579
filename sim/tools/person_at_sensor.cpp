#include "sim/tools/person_at_sensor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/machine_root.h"
#include "platform/ui/controls.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "veinprovider/guide_ui/guide_ids.h"

extern char** environ;

namespace torven::sim::tools {
namespace {

// The provider's GUI messages (the capture loop's).
constexpr BioAPI_GUI_MESSAGE kWaitingForFinger = 0;
constexpr BioAPI_GUI_MESSAGE kFingerDetected = 5;

const char* MessageName(BioAPI_GUI_MESSAGE message) {
  static constexpr const char* kNames[] = {"waiting for a finger", "captured",  "failed",
                                           "cancelled",            "timed out", "finger detected"};
  return message < std::size(kNames) ? kNames[message] : "other";
}

}  // namespace

void Snapshot(platform::ui::WindowHandle window, const std::string& folder, const char* name, std::ostream& out) {
  const auto path = std::filesystem::path(folder) / name;
  const auto saved = platform::ui::SaveWindowPng(window, path);
  out << "  " << (saved.ok() ? "saved " : "could not save ") << path.string() << '\n';
}

PersonAtSensor::PersonAtSensor(std::uint32_t sensor, const std::string& snapshots, std::ostream& out)
    : sensor_(sensor), snapshots_(snapshots), out_(out), thread_([this] { Watch(); }) {}

PersonAtSensor::~PersonAtSensor() {
  stop_ = true;
  thread_.join();
}

void PersonAtSensor::Offer(std::uint64_t finger, const char* guide_picture) {
  (void)LiftFinger(sensor_);
  const std::lock_guard hold(lock_);
  finger_ = finger;
  guide_picture_ = guide_picture;
}

void PersonAtSensor::Watch() {
  while (!stop_) {
    if (const auto prompt = platform::ui::FindWindow(u"", kPromptCaption); prompt != 0 && prompt != answered_) {
      Answer(prompt);
    } else if (const auto guide = platform::ui::FindWindow(u"", kGuideCaption); guide != 0 && guide != guided_) {
      LayFinger(guide);
    } else {
      std::this_thread::yield();
    }
  }
}

// True once the dialog's button `id` is up (the dialog is whole and shown);
// false when the watch ends first.
bool PersonAtSensor::AwaitButton(platform::ui::WindowHandle dialog, std::uint32_t id) {
  while (!platform::ui::IsShown(platform::ui::FindControl(dialog, id))) {
    if (stop_) return false;
    std::this_thread::yield();
  }
  return true;
}

void PersonAtSensor::Answer(platform::ui::WindowHandle prompt) {
  if (!AwaitButton(prompt, platform::ui::kIdOk)) return;
  const bool first = platform::ui::TextOf(platform::ui::FindControl(prompt, veinprovider::guide_ui::kPromptText)) ==
                     u"OKボタンを押して認証装置に指を置いてください。";
  TakePicture(prompt, first ? "enrol-prompt-123.png" : "enrol-prompt-122.png");
  (void)LiftFinger(sensor_);
  if (platform::ui::Press(platform::ui::FindControl(prompt, platform::ui::kIdOk))) answered_ = prompt;
}

void PersonAtSensor::LayFinger(platform::ui::WindowHandle guide) {
  if (!AwaitButton(guide, platform::ui::kIdCancel)) return;
  std::uint64_t finger = 0;
  std::string picture;
  {
    const std::lock_guard hold(lock_);
    finger = finger_;
    picture = guide_picture_;
  }
  TakePicture(guide, picture);
  (void)PlaceFinger(sensor_, finger);
  guided_ = guide;
}

void PersonAtSensor::TakePicture(platform::ui::WindowHandle window, const std::string& name) {
  if (snapshots_.empty() || !taken_.insert(name).second) return;
  Snapshot(window, snapshots_, name.c_str(), out_);
}

platform::Status ClientPcHand::Place(std::uint64_t finger) const {
  const std::string seed = std::to_string(finger);
  return Run("place", &seed);
}

platform::Status ClientPcHand::Lift() const { return Run("lift", nullptr); }

// trvsim with the other machine's root in its environment, waited for.
platform::Status ClientPcHand::Run(const char* command, const std::string* finger) const {
  char sensor[16];
  std::snprintf(sensor, sizeof sensor, "%08x", sensor_);
  std::string program = trvsim_.string();
  std::vector<char*> argv{program.data(), const_cast<char*>(command), sensor};
  std::string seed = finger != nullptr ? *finger : std::string();
  if (finger != nullptr) argv.push_back(seed.data());
  argv.push_back(nullptr);
  std::string root = "TORVEN_ROOT=" + root_.string();
  std::vector<char*> environment{root.data()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("TORVEN_ROOT=")) continue;
    environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  pid_t child = 0;
  if (const int failed = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environment.data());
      failed != 0) {
    return platform::kErrorFileNotFound;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return platform::kErrorAccessDenied;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? platform::Status{} : platform::kErrorAccessDenied;
}

void PersonAtRemoteScreen::Offer(std::uint64_t finger, const char*) {
  (void)hand_.Lift();
  finger_ = finger;
  lifted_ = true;
}

BioAPI_RETURN PersonAtRemoteScreen::State(void* context, BioAPI_GUI_STATE state, BioAPI_GUI_RESPONSE* response,
                                          BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS, const BioAPI_GUI_BITMAP*) {
  static_cast<PersonAtRemoteScreen*>(context)->See(state, message, response);
  return BioAPI_OK;
}

void PersonAtRemoteScreen::See(BioAPI_GUI_STATE state, BioAPI_GUI_MESSAGE message, BioAPI_GUI_RESPONSE* response) {
  ++states_;
  if (response != nullptr) *response = 0;
  if (static_cast<int>(message) != last_message_) {
    seen_ += (seen_.empty() ? "  guide state " + std::to_string(state) + ": " : std::string(", ")) + MessageName(message);
    last_message_ = static_cast<int>(message);
  }
  if (message == kWaitingForFinger && lifted_ && hand_.Place(finger_).ok()) lifted_ = false;
  if (message != kWaitingForFinger && message != kFingerDetected) {  // the capture's outcome
    out_ << seen_ << '\n';
    seen_.clear();
    last_message_ = -1;
    lifted_ = true;
  }
}

}  // namespace torven::sim::tools
