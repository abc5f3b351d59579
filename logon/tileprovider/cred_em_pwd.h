// CredEmPwd: the emergency-password tile Ctrl+Alt+Q brings up. The right
// emergency key opens the Windows password tiles; a wrong one ends in an
// empty logon the LSA refuses, so LogonUI shows why; an empty field goes
// back to the own tiles.
#pragma once

#include <string>

#include "logon/tileprovider/cred_base.h"

namespace torven {

class CredEmPwd : public CredBase {
 public:
  com::HRESULT Initialize(LogonTileProvider* provider, CPUS scenario, const TileTexts& texts);

  com::HRESULT SetSelected(com::BOOL* auto_logon) override;
  com::HRESULT GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                CPSI* status_icon) override;
  com::HRESULT ReportResult(com::LONG status, com::LONG substatus, com::LPWSTR* status_text,
                            CPSI* status_icon) override;

 private:
  bool submitted_ = false;
  std::u16string status_text_;
};

}  // namespace torven
