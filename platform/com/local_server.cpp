// The server side of local servers: class sockets, the access check as a
// caller connects, connection slots, one thread per connection with time
// limits on its reads, and the objects' lifetimes.
#include "platform/com/local_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <thread>

#include "platform/com/guid_text.h"
#include "platform/com/local_socket.h"
#include "platform/machine_root.h"

namespace torven::com {
namespace {

std::mutex g_marshallers_mutex;
std::map<std::array<std::uint8_t, 16>, InterfaceMarshaller>& Marshallers() {
  static auto* marshallers = new std::map<std::array<std::uint8_t, 16>, InterfaceMarshaller>;
  return *marshallers;
}

std::array<std::uint8_t, 16> KeyOf(REFIID iid) {
  wire::Writer writer;
  writer.Guid(iid);
  std::array<std::uint8_t, 16> key{};
  std::copy(writer.bytes().begin(), writer.bytes().end(), key.begin());
  return key;
}

std::atomic<HRESULT> g_security_failure{S_OK};

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
  return true;
}

HRESULT LastSocketError() { return HRESULT_FROM_WIN32(errno == EACCES ? 5 : platform::kErrorInternal); }

std::string GuidDigits(REFGUID guid) {
  const std::string braced = platform::GuidText(guid, platform::GuidCase::kUpper);
  return braced.substr(1, braced.size() - 2);
}

}  // namespace

void RegisterInterfaceMarshaller(const InterfaceMarshaller& marshaller) {
  std::lock_guard lock(g_marshallers_mutex);
  Marshallers()[KeyOf(marshaller.iid)] = marshaller;
}

std::optional<InterfaceMarshaller> FindInterfaceMarshaller(REFIID iid) {
  std::lock_guard lock(g_marshallers_mutex);
  auto found = Marshallers().find(KeyOf(iid));
  if (found == Marshallers().end()) return std::nullopt;
  return found->second;
}

std::filesystem::path ClassSocketPath(REFCLSID clsid) {
  const std::filesystem::path folder = platform::MachineFolder("com");
  ::chmod(folder.c_str(), 0711);
  return folder / GuidDigits(clsid);
}

int ConnectClassSocket(REFCLSID clsid) {
  sockaddr_un address{};
  if (!FillAddress(ClassSocketPath(clsid), &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void FailInitializeSecurityForTesting(HRESULT hr) { g_security_failure = hr; }

// Everything a server shares with its threads.
struct LocalServer::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  AccessRule rule;
  bool security_set = false;
  bool stopping = false;
  bool served_any = false;
  std::size_t live_objects = 0;

  struct ClassObject {
    CLSID clsid;
    IClassFactory* factory;
    int listener;
    int lock_fd;
    std::filesystem::path socket_path;
    std::thread acceptor;
  };
  std::list<ClassObject> classes;

  struct Connection {
    int fd;
    bool reserved_caller;  // root or the server's own account
    std::thread thread;
    bool done = false;
  };
  std::list<Connection> connections;

  bool Admits(uid_t uid) const {
    std::lock_guard lock(mutex);
    return std::find(rule.allowed_uids.begin(), rule.allowed_uids.end(), uid) != rule.allowed_uids.end();
  }

  // Whether a new connection of this kind of caller has a free slot. With
  // `mutex` held.
  bool HasSlotFor(bool reserved_caller) const {
    if (connections.size() >= kMaxConnections) return false;
    if (reserved_caller) return true;
    const auto others = std::count_if(connections.begin(), connections.end(),
                                      [](const Connection& connection) { return !connection.reserved_caller; });
    return static_cast<std::size_t>(others) < kMaxConnections - kReservedConnections;
  }
};

namespace {

using State = LocalServer::State;

uid_t PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return static_cast<uid_t>(-1);
  return credentials.uid;
}

bool Reply(int fd, HRESULT hr) {
  wire::Writer reply;
  reply.U32(static_cast<std::uint32_t>(hr));
  return wire::WriteFrame(fd, reply.bytes());
}

bool IsReservedCaller(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// Until the caller holds an object its request is due at once; afterwards
// its proxy may call whenever its owner likes, as COM's objects allow.
wire::ReadLimits LimitsFor(bool holds_object) {
  return {holds_object ? platform::kInfinite : kRequestTimeLimitMs, kRequestTimeLimitMs};
}

// One connection's requests, until the caller leaves, breaks the rules or
// stalls. The object it made is released when this returns.
void Serve(State& state, IClassFactory* factory, int fd) {
  ComPtr<IUnknown> object;
  for (;;) {
    bool too_large = false;
    auto frame = wire::ReadFrame(fd, &too_large, LimitsFor(static_cast<bool>(object)));
    if (!frame) {
      if (too_large) Reply(fd, RPC_E_INVALID_DATA);
      break;
    }
    wire::Reader reader(*frame);
    const auto kind = wire::DecodeKind(reader);
    if (!kind) break;
    if (*kind == wire::RequestKind::kCreate) {
      const auto request = wire::DecodeCreate(reader);
      if (!request || object) {
        Reply(fd, RPC_E_INVALID_DATA);
        break;
      }
      // The object counts from here, so a server ending with its last
      // object cannot end under it; one that is ending makes none.
      bool stopping = false;
      {
        std::lock_guard lock(state.mutex);
        stopping = state.stopping;
        if (!stopping) ++state.live_objects;
      }
      if (stopping) {
        Reply(fd, CO_E_SERVER_STOPPING);
        break;
      }
      const HRESULT hr = factory->CreateInstance(nullptr, IUnknown::kIid, object.ReceiveVoid());
      {
        std::lock_guard lock(state.mutex);
        if (SUCCEEDED(hr)) {
          state.served_any = true;
        } else {
          --state.live_objects;
        }
      }
      if (FAILED(hr)) state.changed.notify_all();
      if (!Reply(fd, hr)) break;
      continue;
    }
    const auto header = wire::DecodeCallHeader(reader);
    const auto marshaller = header ? FindInterfaceMarshaller(header->iid) : std::nullopt;
    if (!object || !marshaller) {
      Reply(fd, RPC_E_INVALID_DATA);
      break;
    }
    ComPtr<IUnknown> target;
    if (FAILED(object->QueryInterface(header->iid, target.ReceiveVoid()))) {
      if (!Reply(fd, E_NOINTERFACE)) break;
      continue;
    }
    wire::Writer reply;
    if (!marshaller->invoke(target.get(), header->method, reader, reply)) {
      Reply(fd, RPC_E_INVALID_DATA);
      break;
    }
    if (!wire::WriteFrame(fd, reply.bytes())) break;
  }
  if (object) {
    object = ComPtr<IUnknown>();
    std::lock_guard lock(state.mutex);
    --state.live_objects;
  }
  state.changed.notify_all();
}

void Accept(const std::shared_ptr<State>& state, IClassFactory* factory, int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    // A caller outside the rule is told so before anything of theirs is
    // read; the reply fits the new socket's empty buffer, so this never
    // waits on them.
    const uid_t caller = PeerUid(fd);
    if (!state->Admits(caller)) {
      Reply(fd, E_ACCESSDENIED);
      ::close(fd);
      continue;
    }
    const bool reserved_caller = IsReservedCaller(caller);
    std::lock_guard lock(state->mutex);
    // Join the threads of connections that ended, then admit this one.
    for (auto it = state->connections.begin(); it != state->connections.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = state->connections.erase(it);
    }
    if (state->stopping || !state->HasSlotFor(reserved_caller)) {
      ::close(fd);
      continue;
    }
    auto& connection = state->connections.emplace_back(State::Connection{fd, reserved_caller, {}, false});
    connection.thread = std::thread([state, factory, &connection] {
      Serve(*state, factory, connection.fd);
      std::lock_guard done_lock(state->mutex);
      ::close(std::exchange(connection.fd, -1));
      connection.done = true;
    });
  }
}

// Holds the class's lock file for the life of the registration: one server
// per class on the machine. -1 when another process holds it.
int LockClass(const std::filesystem::path& socket_path) {
  const std::string lock_path = socket_path.string() + ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LocalServer::LocalServer() : state_(std::make_shared<State>()) {
  state_->rule.allowed_uids = {0, ::geteuid()};
}

LocalServer::~LocalServer() {
  Stop();
  std::list<State::ClassObject> classes;
  {
    std::lock_guard lock(state_->mutex);
    classes.swap(state_->classes);
  }
  for (State::ClassObject& entry : classes) {
    ::shutdown(entry.listener, SHUT_RDWR);
    entry.acceptor.join();
    ::close(entry.listener);
    ::unlink(entry.socket_path.c_str());
    ::close(entry.lock_fd);
    entry.factory->Release();
  }
  std::list<State::Connection> connections;
  {
    std::lock_guard lock(state_->mutex);
    for (State::Connection& connection : state_->connections) {
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
    }
    connections.swap(state_->connections);
  }
  for (State::Connection& connection : connections) connection.thread.join();
}

HRESULT LocalServer::InitializeSecurity(const AccessRule& rule) {
  if (const HRESULT injected = g_security_failure.exchange(S_OK); FAILED(injected)) return injected;
  std::lock_guard lock(state_->mutex);
  if (state_->security_set || !state_->classes.empty()) return RPC_E_TOO_LATE;
  state_->rule = rule;
  state_->security_set = true;
  return S_OK;
}

HRESULT LocalServer::RegisterClassObject(REFCLSID clsid, IClassFactory* factory) {
  if (factory == nullptr) return E_POINTER;
  const std::filesystem::path path = ClassSocketPath(clsid);
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return HRESULT_FROM_WIN32(206);  // ERROR_FILENAME_EXCED_RANGE
  const int lock_fd = LockClass(path);
  if (lock_fd < 0) return HRESULT_FROM_WIN32(platform::kErrorAlreadyExists);
  ::unlink(path.c_str());  // a socket left by a server that died
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0666) != 0 || ::listen(listener, 16) != 0) {
    const HRESULT hr = LastSocketError();
    if (listener >= 0) ::close(listener);
    ::close(lock_fd);
    return hr;
  }
  factory->AddRef();
  std::lock_guard lock(state_->mutex);
  auto& entry = state_->classes.emplace_back(State::ClassObject{clsid, factory, listener, lock_fd, path, {}});
  entry.acceptor = std::thread([state = state_, factory, listener] { Accept(state, factory, listener); });
  return S_OK;
}

void LocalServer::Stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
}

void LocalServer::Wait(bool end_with_last_object) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] {
    // Ending with the last object stops the server at once: a caller that
    // reaches it from now on is told so, and its creation goes to the next.
    if (end_with_last_object && state_->served_any && state_->live_objects == 0) state_->stopping = true;
    return state_->stopping;
  });
}

std::size_t LocalServer::live_objects() const {
  std::lock_guard lock(state_->mutex);
  return state_->live_objects;
}

}  // namespace torven::com
