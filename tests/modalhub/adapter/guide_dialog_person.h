// A person logging on at the service provider's guide dialogs, as the
// tests and the demo play one: for each guide dialog a capture shows, takes
// the finger off the simulated sensor and lays it again. With a file, the
// first dialog is saved there as a PNG picture.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace torven::vein::testing {

struct GuideDialogPerson {
  std::uint32_t sensor = 0;   // the simulated sensor's instance
  std::uint64_t finger = 0;   // the finger laid on it
  int dialogs = 1;            // the guide dialogs to answer
  std::string snapshot;       // picture of the first dialog ("" none)
  std::ostream* out = nullptr;  // where a saved picture is named
};

// Answers up to `person.dialogs` guide dialogs, each a new window; the
// number answered (fewer when no further dialog came).
int AnswerGuideDialogs(const GuideDialogPerson& person);

}  // namespace torven::vein::testing
