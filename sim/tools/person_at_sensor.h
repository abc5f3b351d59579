// The people of trvsim's application roads: a person who, told which finger
// the next captures want, lays it on a simulated sensor when the provider
// asks for it.
//
// - PersonAtSensor sits at the sensor's own machine and answers the
//   provider's dialogs there (enrolment prompts, the guide dialog of each
//   capture).
// - PersonAtRemoteScreen works in a remote session: the application's state
//   callback is what the person sees on the session's screen, and the
//   person's hand is on the sensor of the client PC (another machine root),
//   which it reaches through `trvsim hand` run with that root.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "bioapi/bioapi_types.h"
#include "platform/result.h"
#include "platform/ui/window.h"

namespace torven::sim::tools {

// Captions of the provider's guide dialog and enrolment prompts.
inline constexpr char16_t kGuideCaption[] = u"撮影の実行";
inline constexpr char16_t kPromptCaption[] = u"登録画像の撮影";

// A person looks at the screen again a moment later, not on every turn of
// the processor: a watch for a dialog must not keep a core busy.
void LookAgain();

// Saves a picture of `window` as `name` in `folder` and tells it on `out`.
void Snapshot(platform::ui::WindowHandle window, const std::string& folder, const char* name, std::ostream& out);

class Person {
 public:
  virtual ~Person() = default;
  // Takes the finger off; the finger for the next captures, and the name
  // of the guide dialog's picture they show (taken once, where pictures
  // are taken).
  virtual void Offer(std::uint64_t finger, const char* guide_picture) = 0;
};

// At each enrolment prompt takes the finger off and presses OK, and once
// each capture's guide dialog is up lays the finger named last by Offer.
// The first of each kind of dialog is pictured (when a folder is given).
class PersonAtSensor final : public Person {
 public:
  PersonAtSensor(std::uint32_t sensor, const std::string& snapshots, std::ostream& out);
  ~PersonAtSensor() override;
  PersonAtSensor(const PersonAtSensor&) = delete;
  PersonAtSensor& operator=(const PersonAtSensor&) = delete;

  void Offer(std::uint64_t finger, const char* guide_picture) override;

 private:
  void Watch();
  bool AwaitButton(platform::ui::WindowHandle dialog, std::uint32_t id);
  void Answer(platform::ui::WindowHandle prompt);
  void LayFinger(platform::ui::WindowHandle guide);
  void TakePicture(platform::ui::WindowHandle window, const std::string& name);

  const std::uint32_t sensor_;
  const std::string snapshots_;
  std::ostream& out_;
  std::mutex lock_;
  std::uint64_t finger_ = 0;
  std::string guide_picture_;
  std::set<std::string> taken_;
  platform::ui::WindowHandle answered_ = 0;
  platform::ui::WindowHandle guided_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts watching
};

// The hand on a sensor of another machine: `trvsim hand` run with that
// machine's root, told each placement over a socket (so placements take
// that machine's own lock). Place and Lift fail (31) when it could not be
// started or has gone.
class ClientPcHand {
 public:
  ClientPcHand(const std::filesystem::path& trvsim, const std::filesystem::path& root, std::uint32_t sensor);
  // Ends the hand's input and waits for it.
  ~ClientPcHand();
  ClientPcHand(const ClientPcHand&) = delete;
  ClientPcHand& operator=(const ClientPcHand&) = delete;

  platform::Status Place(std::uint64_t finger);
  platform::Status Lift();

 private:
  platform::Status Tell(const std::string& line);

  int socket_ = -1;
  int pid_ = -1;
};

// Lays the offered finger afresh whenever the state callback says the
// provider waits for one after a capture, and tells the guide states of
// each capture on `out`, one line per capture.
class PersonAtRemoteScreen final : public Person {
 public:
  PersonAtRemoteScreen(ClientPcHand& hand, std::ostream& out) : hand_(hand), out_(out) {}

  void Offer(std::uint64_t finger, const char* guide_picture) override;

  // The application's state callback; its context is the person.
  static BioAPI_RETURN State(void* context, BioAPI_GUI_STATE state, BioAPI_GUI_RESPONSE* response,
                             BioAPI_GUI_MESSAGE message, BioAPI_GUI_PROGRESS progress,
                             const BioAPI_GUI_BITMAP* bitmap);
  // The streaming callback that goes with it (the provider takes both or
  // neither): the person does not look at the pictures.
  static BioAPI_RETURN Stream(void*, const BioAPI_GUI_BITMAP*) { return BioAPI_OK; }
  // Guide states seen.
  int states() const { return states_; }

 private:
  void See(BioAPI_GUI_STATE state, BioAPI_GUI_MESSAGE message, BioAPI_GUI_RESPONSE* response);

  ClientPcHand& hand_;
  std::ostream& out_;
  std::uint64_t finger_ = 0;
  bool lifted_ = true;
  std::string seen_;  // the guide messages of the capture under way, each change once
  int last_message_ = -1;
  int states_ = 0;
};

}  // namespace torven::sim::tools
