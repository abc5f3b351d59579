// The event entries of the gate's dialogs, written under one category
// string and only when the program's switch for their kind is on:
// successes (information) and refusals (warning) under LogManSetting's
// pair, errors that carry a code (warning) under the switch the dialog
// names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "useradmin/utilities/program_state.h"

namespace torven::useradmin {

class GateEvents {
 public:
  // `errors_under_etc`: errors need kLogErrors of LogEtcSetting; else they
  // are failures under LogManSetting (as the emergency password's input
  // logs them).
  GateEvents(const ProgramState& state, std::uint32_t category, bool errors_under_etc)
      : state_(state), category_(category), errors_under_etc_(errors_under_etc) {}

  // The information entry of a way in: string 62993 (succeeded, followed
  // by %s) formatted with `inserted`, then its number ("%s(%08x)"), then
  // `extra` after an empty line when given.
  void Succeeded(std::u16string_view inserted, std::optional<std::u16string_view> extra) const;
  // A warning entry whose detail is `code`'s text and number ("%s(%08x)"),
  // then `extra` after an empty line when given.
  void Refusal(std::uint32_t code, std::optional<std::u16string_view> extra = std::nullopt) const;
  void Error(std::uint32_t code, std::optional<std::u16string_view> extra = std::nullopt) const;
  // A warning entry carrying `text` as it stands (a manager's error text).
  void ErrorText(std::u16string_view text) const;

 private:
  bool ErrorsOn() const;

  const ProgramState& state_;
  std::uint32_t category_;
  bool errors_under_etc_;
};

}  // namespace torven::useradmin
