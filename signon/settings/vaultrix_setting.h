// The sign-on program's keys below the product settings root in the machine
// hive, read through the framework's settings reader as the "Filter" key is:
// "Vaultrix" (the program's settings) and "LOG" (its authentication-log
// switches). Both follow the root's server-product switch on every read.
#pragma once

#include <string>

#include "common/settings/setting.h"

namespace torven::signon {

class CVaultrixSetting : public MHub::Setting {
 public:
  std::u16string GetKeyPath() const override { return RootPath() + u"\\Vaultrix"; }
};

class CVaultrixLogSetting : public MHub::Setting {
 public:
  std::u16string GetKeyPath() const override { return RootPath() + u"\\LOG"; }
};

}  // namespace torven::signon
