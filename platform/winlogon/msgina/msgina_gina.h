// The system GINA's logic behind its exports: its context, its notices and
// its logon, unlock, security and change-password dialogs, all run through
// Winlogon's dispatch table.
#pragma once

#include <string>

#include "platform/gina.h"

namespace torven::platform::msgina {

using namespace gina;

struct MsginaContext {
  HANDLE wlx = nullptr;
  const WlxDispatch* dispatch = nullptr;
  // Who is logged on, as they typed it (domain as picked in the list).
  bool logged_on = false;
  std::u16string domain;
  std::u16string user;
};

// How long its dialogs wait for the person before Winlogon ends them.
inline constexpr DWORD kInputTimeoutSeconds = 120;

// The version this build of the module is (1.4; variants differ).
DWORD OwnVersion();
// What it answers to Winlogon's offer: the offer when it knows that version,
// else its own.
DWORD AnswerVersion(DWORD offered);

void DisplayNotice(MsginaContext& context, std::uint32_t dialog_id);
int LoggedOutSas(MsginaContext& context, DWORD sas_type, Luid* logon_id, DWORD* options, HANDLE* token,
                 WlxMprNotifyInfo* mpr_info, PVOID* profile);
int LoggedOnSas(MsginaContext& context, DWORD sas_type);
int WkstaLockedSas(MsginaContext& context, DWORD sas_type);

}  // namespace torven::platform::msgina
