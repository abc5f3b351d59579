// Our copy of Winlogon's dispatch table. The system GINA gets the copy, not
// Winlogon's table, so that the classic module sees what the system GINA
// asks of Winlogon: it tells the modality provider about password changes
// first, keeps its own context in Winlogon's hands, and ends a hidden system
// dialog behind a cancelled change-password dialog. Every entry calls
// Winlogon's own entry at the same position; where Winlogon's entry is
// null, the entry answers what the GINA interface's callers expect
// instead.
#pragma once

#include "logon/gina/gina_context.h"
#include "platform/gina.h"

namespace torven::GINACOMMON {
class StubGina;
}

namespace torven::gina {

// The system GINA's change-password dialog.
inline constexpr std::uint16_t kChangePasswordTemplate = 1700;

// Copies as many entries of `winlogon` as `version` has into the context's
// dispatch and replaces each with its interception; the interceptions call
// `winlogon` (saved for the process) and tell `gina`. False for a version
// outside 1.0 to 1.4.
bool InterceptDispatch(const wlx::WlxDispatch* winlogon, wlx::DWORD version, GINACOMMON::StubGina* gina,
                       GinaContext& context);

}  // namespace torven::gina
