// TRVSVC's service module: its registration (COM local server, AppID,
// service entry, event source), the process's access rule, and its run as
// the service or as a plain local server.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/com/local_server.h"

namespace torven::trvsvc {

inline constexpr char16_t kServiceName[] = u"TRVSVC";

class CServiceModule {
 public:
  explicit CServiceModule(com::LocalServer& server) : server_(server) {}

  // "RegServer" (`as_service` false: a plain local server, no service entry)
  // and "Service" (AppID LocalService and the service entry).
  // `program_path` is this program's file.
  com::HRESULT RegisterServer(bool as_service, std::u16string_view program_path);
  // "UnregServer": the COM registration, the service and its event source.
  com::HRESULT UnregisterServer();

  // Whether the AppID names this service (run without a switch).
  bool RegisteredAsService() const;

  // Admits root (SYSTEM) and the account this process runs as, nobody
  // else. Its failure fails the start.
  com::HRESULT InitializeSecurity();

  // The access rule, then the class object. Any failure ends the start
  // with its HRESULT and nothing served.
  com::HRESULT Start();

 private:
  com::LocalServer& server_;
};

}  // namespace torven::trvsvc
