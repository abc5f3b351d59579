// Winlogon's GinaDLL value (machine hive): which logon module Winlogon
// loads. The administration program puts the classic logon module there
// and takes it away again when the logon method changes.
#pragma once

#include <string>

#include "platform/result.h"

namespace torven::useradmin {

// REG_SZ GinaDLL into `file_name` (emptied first): 0, 2 when it is
// missing, or another error of the read.
platform::Win32Error ReadGinaDll(std::u16string& file_name);

// Sets REG_SZ GinaDLL to `file_name`: 0, 13 for a null text, or the error
// (2 when Winlogon's key is missing: it is never created here).
platform::Win32Error WriteGinaDll(const char16_t* file_name);

// Deletes GinaDLL: 0 or the error (2 when it is not there).
platform::Win32Error DeleteGinaDll();

}  // namespace torven::useradmin
