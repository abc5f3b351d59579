// The client side of local servers: finding the class's server, starting it
// when none listens, the creation request and the channel proxies call on.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/com/classes_root.h"
#include "platform/com/guid_text.h"
#include "platform/com/local_socket.h"
#include "platform/process.h"
#include "platform/service.h"

namespace torven::com {
namespace registry = platform::registry;

namespace {

// Real time: a program needs it to start, whatever a test's clock says.
constexpr auto kServerStartPatience = std::chrono::seconds(10);
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

struct LocalServerEntry {
  std::u16string program;  // LocalServer32
  std::u16string service;  // the AppID's LocalService, or empty
};

std::optional<std::u16string> DefaultValue(const std::u16string& path, std::u16string_view name = u"") {
  auto key = OpenClassesRoot(path, registry::Access::kRead);
  if (!key) return std::nullopt;
  auto value = key->GetString(name);
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

std::optional<LocalServerEntry> LocalServerOf(REFCLSID clsid) {
  const std::u16string key = ClassKeyPath(clsid);
  auto program = DefaultValue(key + u"\\LocalServer32");
  if (!program) return std::nullopt;
  LocalServerEntry entry{*program, {}};
  if (auto app_id = DefaultValue(key, u"AppID")) {
    entry.service = DefaultValue(u"AppID\\" + *app_id, u"LocalService").value_or(u"");
  }
  return entry;
}

// Waits for the class's socket while `alive` says the server may still come.
template <class Alive>
int AwaitServer(REFCLSID clsid, Alive alive) {
  const auto deadline = std::chrono::steady_clock::now() + kServerStartPatience;
  for (;;) {
    if (const int fd = ConnectClassSocket(clsid); fd >= 0) return fd;
    if (!alive() || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kConnectRetry);
  }
}

int StartServer(REFCLSID clsid, const LocalServerEntry& entry) {
  if (!entry.service.empty()) {
    const platform::Status started = platform::service::StartService(entry.service);
    if (!started && started.error() != platform::service::kErrorServiceAlreadyRunning) return -1;
    return AwaitServer(clsid, [] { return true; });
  }
  const auto program = platform::ResolveRegisteredProgram(entry.program);
  if (!program) return -1;
  const auto pid = platform::StartDetachedProgram(*program, {"-Embedding"});
  if (!pid) return -1;
  return AwaitServer(clsid, [pid = *pid] { return !platform::ProcessEnded(pid); });
}

// Connects to the class's server, starting it when none listens. Callers
// of one machine take turns here, so a class's server is started once.
int ConnectOrStart(REFCLSID clsid, const LocalServerEntry& entry) {
  if (const int fd = ConnectClassSocket(clsid); fd >= 0) return fd;
  const std::string lock_path = ClassSocketPath(clsid).string() + ".start";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  int fd = ConnectClassSocket(clsid);
  if (fd < 0) fd = StartServer(clsid, entry);
  if (lock >= 0) ::close(lock);
  return fd;
}

HRESULT ReplyResult(const platform::SecureBytes& reply, wire::Reader* rest) {
  *rest = wire::Reader(reply);
  std::uint32_t hr = 0;
  return rest->U32(&hr) ? static_cast<HRESULT>(hr) : RPC_E_INVALID_DATA;
}

// The creation request on a connection to the class's server: its answer,
// or nothing when the server hung up without one.
std::optional<HRESULT> RequestCreation(int fd, REFCLSID clsid, REFIID iid, bool* sent) {
  wire::Writer request;
  request.U8(static_cast<std::uint8_t>(wire::RequestKind::kCreate)).Guid(clsid).Guid(iid);
  // A server refuses a caller outside its rule as it connects, and may have
  // hung up before the request went out: its answer is read all the same.
  *sent = wire::WriteFrame(fd, request.bytes());
  auto frame = wire::ReadFrame(fd);
  if (!frame) return std::nullopt;
  wire::Reader rest(*frame);
  return ReplyResult(*frame, &rest);
}

}  // namespace

Channel::~Channel() { ::close(fd_); }

HRESULT Channel::Call(REFIID iid, std::uint32_t method, const wire::Writer& arguments, platform::SecureBytes* reply) {
  wire::Writer request;
  request.U8(static_cast<std::uint8_t>(wire::RequestKind::kCall)).Guid(iid).U32(method).Bytes(arguments.bytes());
  std::lock_guard lock(mutex_);
  if (!wire::WriteFrame(fd_, request.bytes())) return RPC_E_DISCONNECTED;
  auto frame = wire::ReadFrame(fd_);
  if (!frame) return RPC_E_DISCONNECTED;
  wire::Reader rest(*frame);
  const HRESULT hr = ReplyResult(*frame, &rest);
  const std::size_t head = 4;
  reply->assign(frame->begin() + static_cast<std::ptrdiff_t>(std::min(head, frame->size())), frame->end());
  return hr;
}

HRESULT CreateLocalInstance(REFCLSID clsid, REFIID iid, void** object) {
  const auto entry = LocalServerOf(clsid);
  if (!entry) return REGDB_E_CLASSNOTREG;
  const auto marshaller = FindInterfaceMarshaller(iid);
  if (!marshaller) return E_NOINTERFACE;  // nothing here can carry that interface across
  // A server that ends with its last object refuses the callers that reach
  // it as it ends (or hangs up on those still waiting to be accepted); the
  // class's next server, started once this one has let go of the class,
  // takes them.
  const auto deadline = std::chrono::steady_clock::now() + kServerStartPatience;
  bool server_ending = false;
  for (;; std::this_thread::sleep_for(kConnectRetry)) {
    const bool patient = server_ending && std::chrono::steady_clock::now() < deadline;
    const int fd = ConnectOrStart(clsid, *entry);
    if (fd < 0) {
      if (patient) continue;
      return CO_E_SERVER_EXEC_FAILURE;
    }
    auto channel = std::make_shared<Channel>(fd);
    bool sent = false;
    const auto hr = RequestCreation(fd, clsid, iid, &sent);
    server_ending = !hr || *hr == CO_E_SERVER_STOPPING;
    if (server_ending && std::chrono::steady_clock::now() < deadline) continue;
    if (!hr) return RPC_E_DISCONNECTED;
    if (FAILED(*hr)) return *hr;
    if (!sent) return RPC_E_DISCONNECTED;
    return marshaller->make_proxy(std::move(channel), iid, object);
  }
}

}  // namespace torven::com
