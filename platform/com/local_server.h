// COM out of process: local servers, their callers' checks, and the
// hand-written proxies and stubs of the interfaces that cross.
//
// A local server's class is registered with LocalServer32 (its program: an
// absolute path, or a bare name in the machine's programs folder) and may
// name an AppID whose LocalService is the service that serves it. A running
// server registers its class objects (LocalServer::RegisterClassObject):
// each listens on a Unix socket under the machine root ("com/<CLSID>"), held
// by one process at a time. CoCreateInstance with CLSCTX_LOCAL_SERVER
// connects to that socket, starting the service or the program (with
// "-Embedding") when none listens, and waits a bounded time for it.
//
// Each connection carries one object, made by the class object at the
// caller's request and released when the connection closes (see wire.h).
// The server learns the caller's uid from the socket (SO_PEERCRED) as it
// accepts the connection and admits only the uids of its access rule;
// anyone else gets E_ACCESSDENIED at once, nothing of theirs is read, and
// they hold no connection slot. Root and the server's own account keep
// slots no other caller may take, and a caller who starts a request must
// finish it within a time limit.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/wire.h"
#include "platform/export.h"

namespace torven::com {

// The client's end of one connection: proxies call through it, one call at
// a time.
class TORVEN_PLATFORM_API Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Sends method `method` of `iid` with `arguments` and gives the reply
  // after its HRESULT in *reply. The call's HRESULT; RPC_E_DISCONNECTED
  // when the server went away (before or during the call).
  HRESULT Call(REFIID iid, std::uint32_t method, const wire::Writer& arguments, platform::SecureBytes* reply);

 private:
  std::mutex mutex_;
  int fd_;
};

// Reads the out values of a reply (what Channel::Call gave).
using ProxyFactory = HRESULT (*)(std::shared_ptr<Channel> channel, REFIID iid, void** object);
// Decodes a call's arguments from `arguments`, calls the method on `object`
// (an interface pointer of the marshaller's IID) and writes the HRESULT and
// out values into `reply`. False when the arguments do not decode or the
// method is unknown: the method is not called and the connection ends.
using StubFunction = bool (*)(IUnknown* object, std::uint32_t method, wire::Reader& arguments, wire::Writer& reply);

struct InterfaceMarshaller {
  IID iid;
  ProxyFactory make_proxy;
  StubFunction invoke;
};

// Makes an interface cross processes, in this process (client and server
// each register the interfaces they use). Registering an IID again
// replaces it.
TORVEN_PLATFORM_API void RegisterInterfaceMarshaller(const InterfaceMarshaller& marshaller);

// Connections one server serves at once; the last kReservedConnections of
// them only root and the server's own account may take, so other callers
// the rule admits cannot crowd them out.
inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kReservedConnections = 8;
// How long (ms, on the injectable clock) a connection may take over each
// frame once its first byte came, and over its creation request once it
// connected. A caller that holds an object may wait as long as it likes
// before its next call.
inline constexpr std::uint32_t kRequestTimeLimitMs = 5000;

// Who may use a server: these uids, whatever else the caller holds.
struct AccessRule {
  std::vector<uid_t> allowed_uids;
};

// A running local server's side: its access rule and class objects, the
// connections it serves and their threads. Destruction revokes every class
// object, ends every connection and joins its threads.
class TORVEN_PLATFORM_API LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Sets who may call (CoInitializeSecurity's place): once, before any class
  // object is registered, else RPC_E_TOO_LATE. Without it, only root and
  // this process's own uid are admitted.
  HRESULT InitializeSecurity(const AccessRule& rule);

  // Serves `factory`'s objects to callers of `clsid` (CoRegisterClassObject,
  // REGCLS_MULTIPLEUSE). HRESULT_FROM_WIN32(183) when another process serves
  // the class; HRESULT_FROM_WIN32 of a failing socket call.
  HRESULT RegisterClassObject(REFCLSID clsid, IClassFactory* factory);

  // Ends Wait().
  void Stop();
  // Returns once Stop() was called or, with `end_with_last_object`, once
  // the server has served an object and every object it made is released.
  // Either way the server then makes no more objects: a creation request
  // is answered CO_E_SERVER_STOPPING, and the creating client goes on to
  // the class's next server.
  void Wait(bool end_with_last_object);

  // Objects made for callers and not yet released.
  std::size_t live_objects() const;

  struct State;  // shared with the server's threads; defined with them

 private:
  std::shared_ptr<State> state_;
};

// Fails the next InitializeSecurity of any server with `hr` (S_OK: no
// more), as a set-up that cannot complete would.
TORVEN_PLATFORM_API void FailInitializeSecurityForTesting(HRESULT hr);

}  // namespace torven::com
