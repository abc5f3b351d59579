// Inside our COM: where a class's local server listens, and how a caller or
// a server finds the marshaller of an interface.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/com/local_server.h"

namespace torven::com {

// "<machine root>/com/<CLSID without braces>"; the folder is made (0711: a
// caller of any uid may reach the sockets, whose servers check them).
std::filesystem::path ClassSocketPath(REFCLSID clsid);

// A connected socket to the server of `clsid`, or -1 when none listens (or
// the path is too long for a socket address).
int ConnectClassSocket(REFCLSID clsid);

std::optional<InterfaceMarshaller> FindInterfaceMarshaller(REFIID iid);

// CoCreateInstance's road to a local server (see local_server.h).
HRESULT CreateLocalInstance(REFCLSID clsid, REFIID iid, void** object);

}  // namespace torven::com
