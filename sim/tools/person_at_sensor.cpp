/*
 * Plays a person with a finger in two settings. At the sensor's own machine a background thread
 * polls for the provider's windows by caption, presses OK on prompts and lays the finger on guide
 * dialogs. Offer, called from another thread, hands over the finger and picture name under a lock,
 * while the record of windows already dealt with belongs to the watching thread alone. In a remote
 * session the application's state callback drives the person instead, and each placement travels
 * as one text line to a child process, whose answer line is awaited before going on.
 */
#include "sim/tools/person_at_sensor.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// Turns a message number into words by position, so the order of the names matters: 0 gives
// "waiting for a finger" and 5 "finger detected", matching the two constants above. A number past
// the table, such as 6, gives "other".
const char* MessageName(BioAPI_GUI_MESSAGE message) {
  static constexpr const char* kNames[] = {"waiting for a finger", "captured",  "failed",
                                           "cancelled",            "timed out", "finger detected"};
  return message < std::size(kNames) ? kNames[message] : "other";
}

}  // namespace

void LookAgain() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

void Snapshot(platform::ui::WindowHandle window, const std::string& folder, const char* name, std::ostream& out) {
  const auto path = std::filesystem::path(folder) / name;
  const auto saved = platform::ui::SaveWindowPng(window, path);
  out << "  " << (saved.ok() ? "saved " : "could not save ") << path.string() << '\n';
}

PersonAtSensor::PersonAtSensor(std::uint32_t sensor, const std::string& snapshots, std::ostream& out)
    : sensor_(sensor), snapshots_(snapshots), out_(out), thread_([this] { Watch(); }) {}

// The flag must be set before the join: the watching loop and its wait for a button both end on
// it, and the join would otherwise never return.
PersonAtSensor::~PersonAtSensor() {
  stop_ = true;
  thread_.join();
}

void PersonAtSensor::Offer(std::uint64_t finger, const char* guide_picture) {
  (void)LiftFinger(sensor_);
  // Finger and picture name change under one lock, so the watching thread cannot pair a new finger
  // with the previous picture name.
  const std::lock_guard hold(lock_);
  finger_ = finger;
  guide_picture_ = guide_picture;
}

// Looks for a prompt first, then for a guide dialog. A window whose handle equals the one last
// dealt with is passed over, so a prompt that is still up after its OK does not keep the guide
// dialog from being noticed. The pause is taken just on turns that find nothing new.
void PersonAtSensor::Watch() {
  while (!stop_) {
    if (const auto prompt = platform::ui::FindWindow(u"", kPromptCaption); prompt != 0 && prompt != answered_) {
      Answer(prompt);
    } else if (const auto guide = platform::ui::FindWindow(u"", kGuideCaption); guide != 0 && guide != guided_) {
      LayFinger(guide);
    } else {
      LookAgain();
    }
  }
}

// True once the dialog's button `id` is up (the dialog is whole and shown);
// false when the watch ends first.
bool PersonAtSensor::AwaitButton(platform::ui::WindowHandle dialog, std::uint32_t id) {
  while (!platform::ui::IsShown(platform::ui::FindControl(dialog, id))) {
    // Without this test a dialog whose button never shows would hold up the destructor's join.
    if (stop_) return false;
    LookAgain();
  }
  return true;
}

void PersonAtSensor::Answer(platform::ui::WindowHandle prompt) {
  if (!AwaitButton(prompt, platform::ui::kIdOk)) return;
  // The prompt's text decides the picture's name: this exact sentence gives 123, another text 122.
  const bool first = platform::ui::TextOf(platform::ui::FindControl(prompt, veinprovider::guide_ui::kPromptText)) ==
                     u"OKボタンを押して認証装置に指を置いてください。";
  TakePicture(prompt, first ? "enrol-prompt-123.png" : "enrol-prompt-122.png");
  (void)LiftFinger(sensor_);
  // The prompt counts as answered just when the press worked. After a failed press, Watch finds
  // the same handle again and repeats the answer, without a second picture.
  if (platform::ui::Press(platform::ui::FindControl(prompt, platform::ui::kIdOk))) answered_ = prompt;
}

void PersonAtSensor::LayFinger(platform::ui::WindowHandle guide) {
  if (!AwaitButton(guide, platform::ui::kIdCancel)) return;
  std::uint64_t finger = 0;
  std::string picture;
  {
    // Copies both values and releases the lock, so Offer does not wait while a picture is saved or
    // the finger is laid.
    const std::lock_guard hold(lock_);
    finger = finger_;
    picture = guide_picture_;
  }
  TakePicture(guide, picture);
  (void)PlaceFinger(sensor_, finger);
  guided_ = guide;
}

void PersonAtSensor::TakePicture(platform::ui::WindowHandle window, const std::string& name) {
  // An empty folder name ends this before the name is recorded. The insert fails for a name
  // already in the set, so later dialogs with the same name are not pictured, even when the first
  // save failed.
  if (snapshots_.empty() || !taken_.insert(name).second) return;
  Snapshot(window, snapshots_, name.c_str(), out_);
}

ClientPcHand::ClientPcHand(const std::filesystem::path& trvsim, const std::filesystem::path& root,
                           std::uint32_t sensor) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps the parent's end out of the child; an inherited copy would keep the
  // child's input open after the parent shut it down. On failure socket_ stays -1, which Tell and
  // the destructor test.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  char sensor_text[16];
  std::snprintf(sensor_text, sizeof sensor_text, "%08x", sensor);
  std::string program = trvsim.string();
  std::string command = "hand";
  std::vector<char*> argv{program.data(), command.data(), sensor_text, nullptr};
  std::string root_variable = "TORVEN_ROOT=" + root.string();
  std::vector<char*> environment{root_variable.data()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // An inherited TORVEN_ROOT is dropped, since the child's own value already stands first in the
    // list and two entries of one name would be ambiguous. The "=" in the test keeps longer names
    // that merely begin alike.
    if (!std::string_view(*variable).starts_with("TORVEN_ROOT=")) environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // One socket end serves as both standard input and output. The duplicates do not carry
  // close-on-exec, so they survive into the child.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t child = 0;
  // Takes the program as a path, with no PATH search, and returns the error number itself instead
  // of setting errno.
  const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    return;
  }
  // Set together and only after a successful spawn, so a socket_ of 0 or more means there is a
  // child to wait for.
  socket_ = ends[0];
  pid_ = child;
}

ClientPcHand::~ClientPcHand() {
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_WR);
  int status = 0;
  // The write side is shut down before this wait, because the child reads orders until its input
  // ends; waiting first would leave both processes blocked. A wait cut short by a signal is
  // resumed.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(socket_);
}

platform::Status ClientPcHand::Place(std::uint64_t finger) { return Tell("place " + std::to_string(finger) + "\n"); }

platform::Status ClientPcHand::Lift() { return Tell("lift\n"); }

// Sends one order and waits for its answer line.
platform::Status ClientPcHand::Tell(const std::string& line) {
  constexpr platform::Win32Error kGone = 31;  // ERROR_GEN_FAILURE
  // MSG_NOSIGNAL turns a write to a vanished child into an error instead of a SIGPIPE that would
  // end this process. A short write counts as failure too.
  if (socket_ < 0 || ::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return kGone;
  }
  std::string answer;
  char c = 0;
  while (::recv(socket_, &c, 1, 0) == 1 && c != '\n') answer += c;
  // "failed" and an empty answer from a child that ended both come back as the same error.
  return answer == "ok" ? platform::Status{} : platform::Status(kGone);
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

// Records message changes and lays the finger when one is due. Messages 0, 0, 5, 1 give one line:
// waiting for a finger, finger detected, captured. The first 0 lays the finger and clears lifted_;
// if that placement fails, lifted_ stays true and the next 0 tries again. The outcome, here 1,
// prints the line and makes a placement due for the next capture.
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
    // No message is -1, so the next capture's first message is recorded whatever the last one was.
    last_message_ = -1;
    lifted_ = true;
  }
}

}  // namespace torven::sim::tools
