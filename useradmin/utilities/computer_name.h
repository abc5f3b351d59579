// The computer's name as the account and domain functions compare and list
// it.
#pragma once

#include <string>

#include "platform/result.h"

namespace torven::useradmin {

// The computer name into `name` (emptied first): 0 or the error of the
// name query.
platform::Win32Error GetComputerNameText(std::u16string& name);

}  // namespace torven::useradmin
