// The string and message tables of the two logon modules: the credential
// provider LogonTileProvider and the classic module ClassicLogonShim. They
// share most ids and texts; string 110, the default event source name,
// differs.
#pragma once

#include "platform/ui/resources.h"

namespace torven::logon {

// Made once; safe to use from any thread.
const platform::ui::ResourceSet& CredProvResources();
const platform::ui::ResourceSet& GinaResources();

}  // namespace torven::logon
