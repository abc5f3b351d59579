// A logon screen: what one screen shows and knows, under its own settings
// key (GINA key \SCREEN\<name>). ScrnMessage is the short-lived screen that
// turns a message id and an error code into the text a person reads.
#pragma once

#include <cstdint>
#include <string>

#include "logon/common/settings/screen_settings.h"

namespace torven::GINACOMMON {

class ScrnCred {
 public:
  using ScrnCredSetting = logon::ScrnCredSetting;

  explicit ScrnCred(std::u16string name) : name_(name), setting_(std::move(name)) {}
  // The name is the module's string `name_id`.
  explicit ScrnCred(std::uint32_t name_id);
  virtual ~ScrnCred() = default;

  // The picture of tile kind 0, 1, 2 (TILE_0..2), 3 (TILE_EM), 5
  // (TILE_LOCK), or the GINA key's default value for any other kind; empty
  // when the value is missing.
  virtual std::u16string GetTileImagePath(int kind) const;

  const std::u16string& name() const { return name_; }
  const ScrnCredSetting& setting() const { return setting_; }

 private:
  std::u16string name_;
  ScrnCredSetting setting_;
};

class ScrnMessage : public ScrnCred {
 public:
  ScrnMessage() : ScrnCred(u"MESSAGE") {}

  // The id's text, or string 602 joining it with a non-empty detail.
  const std::u16string& SetMessage(std::uint32_t id, std::u16string_view detail);
  // SetMessage with the detail "%s(%08x)\n" of the code's text and code.
  const std::u16string& SetErrorMessage(std::uint32_t id, std::uint32_t code);

  const std::u16string& message() const { return message_; }
  std::uint32_t message_id() const { return message_id_; }

 private:
  std::u16string message_;
  std::uint32_t message_id_ = 0;
};

}  // namespace torven::GINACOMMON
