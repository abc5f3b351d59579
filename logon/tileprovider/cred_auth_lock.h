// CredAuthLock: the lock-out tile shown while too many failed matches keep
// the finger-vein tiles locked; submitting it goes back to them.
#pragma once

#include "logon/tileprovider/cred_base.h"

namespace torven {

class CredAuthLock : public CredBase {
 public:
  com::HRESULT Initialize(LogonTileProvider* provider, CPUS scenario, const TileTexts& texts);

  com::HRESULT GetSerialization(CPGSR* response, Serialization* serialization, com::LPWSTR* status_text,
                                CPSI* status_icon) override;
};

}  // namespace torven
