// The string table of the server module that includes this header, where
// MHub::Error looks for the texts of the suite's message numbers before it
// asks SharedText. A server names its resources once, with a static
// ServerStrings object; a module that names none has no texts of its own.
//
// The pointer is an inline variable: each module is built with hidden
// visibility, so each server gets its own.
#pragma once

#include "platform/ui/resources.h"

namespace torven::MHub {

inline const platform::ui::ResourceSet* this_server_strings = nullptr;

class ServerStrings {
 public:
  explicit ServerStrings(const platform::ui::ResourceSet& strings) : previous_(this_server_strings) {
    this_server_strings = &strings;
  }
  ~ServerStrings() { this_server_strings = previous_; }
  ServerStrings(const ServerStrings&) = delete;
  ServerStrings& operator=(const ServerStrings&) = delete;

 private:
  const platform::ui::ResourceSet* previous_;
};

}  // namespace torven::MHub
