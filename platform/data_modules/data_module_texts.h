// The texts of one data module, defined by its own source file and written
// into the module's file at build time by data_module_writer.cpp.
#pragma once

#include "platform/ui/resources.h"

namespace torven::platform {

const ui::TextsByLanguage& DataModuleTexts();

}  // namespace torven::platform
