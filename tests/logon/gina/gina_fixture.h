// A machine root for the classic module's tests: the logon modules' root
// with the classic module's own string table.
#pragma once

#include "logon/common/module_resources.h"
#include "logon/resources/logon_resources.h"
#include "tests/logon/support/logon_fixture.h"

namespace torven::testing {

inline constexpr std::u16string_view kWinlogonKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
inline constexpr std::u16string_view kPolicyKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system";

class GinaTest : public LogonTest {
 protected:
  GinaTest() { logon::SetModuleResources(&logon::GinaResources()); }
};

}  // namespace torven::testing
