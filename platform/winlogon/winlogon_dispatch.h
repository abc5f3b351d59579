// Inside Winlogon: the functions of its dispatch table.
#pragma once

#include "platform/gina.h"

namespace torven::platform::winlogon {

class Winlogon;

class WinlogonDispatch {
 public:
  // The table Winlogon hands the GINA, all 27 entries filled.
  static gina::WlxDispatch Table();
  // The Winlogon a handle given to the GINA means; null for any other value.
  static Winlogon* FromHandle(gina::HANDLE wlx);
  static void SetInstance(Winlogon* winlogon);
};

}  // namespace torven::platform::winlogon
