/*
 * Runs a session on one thread that polls a wake eventfd, two listening sockets, the connected
 * client and the process connections. Create claims a session folder, opens the sockets and starts
 * the thread; each round Run builds the poll list and Serve accepts, reads and flushes. Records
 * from the client are queued on the matching process handles, while messages from a process are
 * collected whole and then queued for the client. That routing state belongs to the thread and has
 * no lock; other threads see only the atomics and the connected flag behind client_mutex. The
 * destructor must therefore join before it touches connections.
 */
#include "platform/remote_desktop/session_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/machine_root.h"
#include "platform/remote_desktop/host_wire.h"
#include "platform/remote_desktop/local_socket.h"
#include "platform/session.h"

namespace torven::platform::remote_desktop {
namespace {

namespace fs = std::filesystem;

// A packet that waits to be sent, and the bytes it counts against its
// connection's bound.
struct Outgoing {
  std::deque<std::vector<std::uint8_t>> packets;
  std::size_t bytes = 0;

  void Push(const Record& record) {
    packets.push_back(EncodeRecord(record));
    bytes += packets.back().size();
  }
  // Sends what the socket takes now; false when the peer is gone.
  bool Flush(int fd) {
    // A full or interrupted socket leaves the front packet queued and still counts as success. Run
    // asks for POLLOUT while packets remain, so the same packet is tried again next and the order
    // holds.
    while (!packets.empty()) {
      const auto& packet = packets.front();
      const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      bytes -= packet.size();
      packets.pop_front();
    }
    return true;
  }
};

// One process connection, which serves at most one channel. It starts unopened, gets its channel
// from a successful kOpen, and turns disconnected when the client leaves. That last state is
// final: a later client naming the same channel does not revive it, so the process has to connect
// again.
struct ProcessHandle {
  UniqueFd fd;
  std::string channel;  // empty until opened
  bool disconnected = false;
  ChunkCollector collector;
  Outgoing outgoing;
};

struct Client {
  UniqueFd fd;
  std::vector<std::string> channels;  // empty until the client named them
  ChunkCollector collector;
  Outgoing outgoing;
};

// The client may fall this far behind reading the session's writes.
constexpr std::size_t kClientBacklogLimit = 2 * kMaxMessageBytes;

// Takes session `id` when its folder is new, or left by a host that died
// (its lock file is not held). The lock file stays open while the host lives.
bool TakeSession(std::uint32_t id, UniqueFd& lock) {
  const fs::path folder = SessionFolder(id);
  // An existing folder is no refusal, since it may be left over; the flock decides. The kernel
  // drops a flock when its holder's descriptors close, even on a crash, so a lock that can be
  // taken means no live host holds it.
  const bool made = ::mkdir(folder.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return false;
  UniqueFd file(::open((folder / "host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
  lock = std::move(file);
  return true;
}

}  // namespace

// The thread holds a raw pointer to this object, so it has to stay at one address until the join.
struct SessionHost::Impl {
  std::uint32_t id = 0;
  fs::path folder;
  UniqueFd lock;
  UniqueFd wake;
  UniqueFd client_listener;
  UniqueFd process_listener;
  std::optional<Client> client;
  std::list<ProcessHandle> handles;
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<std::uint64_t> short_of_descriptors{0};
  std::uint64_t accept_paused_until = 0;  // injectable clock, ms
  mutable std::mutex client_mutex;
  mutable std::condition_variable client_changed;
  // Guarded by client_mutex. It turns true when the client's channel list is accepted, not when
  // its socket is, so a client that was only greeted does not count as connected.
  bool client_connected = false;
  std::thread thread;

  void Run();
  void Serve(const std::vector<pollfd>& ready);
  // The poll time-out: none, or until the accept pause ends.
  int PollTimeoutMs() const;
  // A connection waiting on `listener`; invalid when none can be taken now.
  UniqueFd Accept(const UniqueFd& listener);
  void AcceptClient();
  void AcceptProcess();
  void OnClientRecord(const Record& record);
  void OnProcessRecord(ProcessHandle& handle, const Record& record);
  void DropClient();
  void SetClientConnected(bool connected);
  Win32Error OpenResult(const ProcessHandle& handle, const std::string& name) const;
};

Result<std::unique_ptr<SessionHost>> SessionHost::Create() {
  auto impl = std::make_unique<Impl>();
  std::error_code error;
  fs::create_directories(MachineFolder("sessions"), error);
  // An id of 0 means none taken yet, and a failed TakeSession just moves on to the next. If the
  // sessions folder could not be made, each attempt fails and the loop ends with
  // kErrorAccessDenied after 65535.
  for (std::uint32_t id = kConsoleSessionId + 1; impl->id == 0; ++id) {
    if (id > 65535) return Result<std::unique_ptr<SessionHost>>::Error(kErrorAccessDenied);
    if (TakeSession(id, impl->lock)) impl->id = id;
  }
  impl->folder = SessionFolder(impl->id);
  impl->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  auto client_listener = ListenAt(impl->folder / "client.sock");
  auto process_listener = ListenAt(impl->folder / "channels.sock");
  if (!impl->wake.valid() || !client_listener || !process_listener) {
    // The lock is still held here, so the folder being removed is this host's own.
    fs::remove_all(impl->folder, error);
    return Result<std::unique_ptr<SessionHost>>::Error(kErrorAccessDenied);
  }
  impl->client_listener = std::move(*client_listener);
  impl->process_listener = std::move(*process_listener);
  // The thread starts last because it uses the listeners and the eventfd at once. Moving the
  // unique_ptr into SessionHost does not move the Impl, so the raw pointer stays good.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<SessionHost>(new SessionHost(std::move(impl)));
}

SessionHost::SessionHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SessionHost::~SessionHost() {
  // The flag is set before the wake-up, so the woken thread finds it. If the thread is not in poll
  // yet, the eventfd stays readable and its next poll returns immediately.
  impl_->stopping = true;
  const std::uint64_t one = 1;
  (void)!::write(impl_->wake.get(), &one, sizeof one);
  impl_->thread.join();
  impl_->handles.clear();
  impl_->client.reset();
  std::error_code error;
  fs::remove_all(impl_->folder, error);
}

std::uint32_t SessionHost::session_id() const { return impl_->id; }

fs::path SessionHost::client_socket_path() const { return impl_->folder / "client.sock"; }

bool SessionHost::WaitForClient(std::uint32_t wait_ms, bool connected) const {
  std::unique_lock guard(impl_->client_mutex);
  // The predicate is checked before waiting and after each wake-up, so a state already reached
  // returns true at once, even with a wait of 0.
  return impl_->client_changed.wait_for(guard, std::chrono::milliseconds(wait_ms),
                                        [&] { return impl_->client_connected == connected; });
}

std::uint64_t SessionHost::dropped_chunks() const { return impl_->dropped.load(); }

std::uint64_t SessionHost::accepts_short_of_descriptors() const { return impl_->short_of_descriptors.load(); }

int SessionHost::Impl::PollTimeoutMs() const {
  const std::uint64_t now = clock::MonotonicMs();
  // With a pause until 1100, a call at 1040 gives 60 and one at 1100 gives -1. Run and Accept both
  // read a negative result as "not paused".
  if (now >= accept_paused_until) return -1;
  // Real milliseconds: under a fake clock the pause is looked at again this often.
  return static_cast<int>(std::min(accept_paused_until - now, kAcceptPauseMs));
}

void SessionHost::Impl::Run() {
  while (!stopping) {
    const int timeout_ms = PollTimeoutMs();
    // While paused the listeners are left out of the poll (fd -1): their
    // connections stay queued.
    const bool listening = timeout_ms < 0;
    // Serve relies on this order: wake at 0, client listener at 1, process listener at 2, then the
    // client if there is one, then the handles.
    std::vector<pollfd> fds{{wake.get(), POLLIN, 0},
                            {listening ? client_listener.get() : -1, POLLIN, 0},
                            {listening ? process_listener.get() : -1, POLLIN, 0}};
    if (client) {
      fds.push_back({client->fd.get(), static_cast<short>(POLLIN | (client->outgoing.packets.empty() ? 0 : POLLOUT)), 0});
    }
    for (const ProcessHandle& handle : handles) {
      fds.push_back({handle.fd.get(), static_cast<short>(POLLIN | (handle.outgoing.packets.empty() ? 0 : POLLOUT)), 0});
    }
    // After a time-out or EINTR the revents are all zero, and Serve still runs safely on them as a
    // round without new connections.
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) return;
    Serve(fds);
  }
}

void SessionHost::Impl::Serve(const std::vector<pollfd>& ready) {
  if ((ready[1].revents & POLLIN) != 0) AcceptClient();
  if ((ready[2].revents & POLLIN) != 0) AcceptProcess();
  std::size_t next = 3;
  // A client accepted a moment ago is not in the poll list, so slot 3 may belong to a handle.
  // Comparing descriptors keeps its events from being taken for the client's.
  if (client && next < ready.size() && ready[next].fd == client->fd.get()) {
    const short events = ready[next++].revents;
    Record record;
    // At most 64 records are taken per round so a busy peer cannot starve the others; poll reports
    // the rest again. The client is checked each time because OnClientRecord may drop it.
    for (int budget = 64; client && (events & (POLLIN | POLLHUP | POLLERR)) != 0 && budget > 0; --budget) {
      const ReceiveStatus status = ReceiveRecord(client->fd.get(), false, record);
      if (status == ReceiveStatus::kNothing) break;
      if (status == ReceiveStatus::kClosed) {
        DropClient();
        break;
      }
      if (status == ReceiveStatus::kRecord) OnClientRecord(record);
    }
  }
  // Handles are read without looking at their events, which also covers one accepted this round.
  // The receive does not block, so an idle handle costs one call.
  for (auto it = handles.begin(); it != handles.end();) {
    ProcessHandle& handle = *it;
    bool closed = false;
    Record record;
    for (int budget = 64; budget > 0; --budget) {
      const ReceiveStatus status = ReceiveRecord(handle.fd.get(), false, record);
      if (status == ReceiveStatus::kNothing) break;
      if (status == ReceiveStatus::kClosed) {
        closed = true;
        break;
      }
      if (status == ReceiveStatus::kRecord) OnProcessRecord(handle, record);
    }
    if (closed || !handle.outgoing.Flush(handle.fd.get())) {
      it = handles.erase(it);
    } else {
      ++it;
    }
  }
  // Flushed after the handles, so what they just wrote can leave in this round. Only the backlog
  // that remains after the flush counts against the limit.
  if (client && (!client->outgoing.Flush(client->fd.get()) || client->outgoing.bytes > kClientBacklogLimit)) {
    DropClient();
  }
  // Reading resets the eventfd's counter; otherwise poll would keep returning at once.
  if ((ready[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    (void)!::read(wake.get(), &count, sizeof count);
  }
}

UniqueFd SessionHost::Impl::Accept(const UniqueFd& listener) {
  UniqueFd fd;
  if (PollTimeoutMs() >= 0) return fd;  // paused by the other listener just now
  if (AcceptFrom(listener, fd) == AcceptResult::kOutOfDescriptors) {
    // Polling the listener again at once would find the same connection and
    // fail the same way, for as long as the shortage lasts.
    ++short_of_descriptors;
    accept_paused_until = clock::MonotonicMs() + kAcceptPauseMs;
  }
  return fd;
}

void SessionHost::Impl::AcceptClient() {
  UniqueFd fd = Accept(client_listener);
  if (!fd.valid()) return;
  // One client at a time, of the machine root's owner. Every client is
  // greeted first, so a refused one learns why before it has sent anything.
  Record answer{RecordKind::kOpenResult, 0, 0, 0, {}};
  // The access check comes second, so a peer without rights gets kErrorAccessDenied even when a
  // client is already connected. A refusal is sent directly rather than queued, because the socket
  // closes on return.
  if (client) answer.flags = kErrorAlreadyExists;
  if (!PeerMayUseSession(fd.get())) answer.flags = kErrorAccessDenied;
  if (answer.flags != 0) {
    (void)SendRecord(fd.get(), answer, false);
    return;
  }
  client.emplace();
  client->fd = std::move(fd);
  client->outgoing.Push(answer);  // the greeting: the client may name its channels now
}

void SessionHost::Impl::AcceptProcess() {
  UniqueFd fd = Accept(process_listener);
  if (!fd.valid()) return;
  // No rights are checked yet; OpenResult does that when the process asks for a channel, so the
  // refusal can travel as the answer.
  handles.emplace_back().fd = std::move(fd);
}

void SessionHost::Impl::OnClientRecord(const Record& record) {
  if (record.kind == RecordKind::kChannels && client->channels.empty()) {
    auto names = DecodeChannelList(record.body);
    Record answer{RecordKind::kOpenResult, names && !names->empty() ? 0u : kErrorInvalidParameter, 0, 0, {}};
    client->outgoing.Push(answer);
    // The client stays connected with no channels after a bad list, so it may send another. Once a
    // list is accepted, further kChannels records are ignored.
    if (answer.flags != 0) return;
    client->channels = std::move(*names);
    SetClientConnected(true);
    return;
  }
  if (record.kind == RecordKind::kDisconnect) {
    (void)client->outgoing.Flush(client->fd.get());
    DropClient();
    return;
  }
  // The channel number is an index into the client's own list: with two names, 0 and 1 are routed
  // and 2 is ignored.
  if (record.kind != RecordKind::kChunk || record.channel >= client->channels.size()) return;
  const std::string& channel = client->channels[record.channel];
  Record piece = record;
  // The index means nothing to a process, whose connection has a single channel, so it is cleared.
  piece.channel = 0;
  for (ProcessHandle& handle : handles) {
    if (handle.channel != channel || handle.disconnected) continue;
    // Room is tested for the largest record, not this one's size, so queued chunks cannot push the
    // bytes past kMaxMessageBytes. The loss affects this handle alone.
    if (handle.outgoing.bytes + kMaxRecordSize > kMaxMessageBytes) {
      ++dropped;
      continue;
    }
    handle.outgoing.Push(piece);
  }
}

Win32Error SessionHost::Impl::OpenResult(const ProcessHandle& handle, const std::string& name) const {
  if (!PeerMayUseSession(handle.fd.get())) return kErrorAccessDenied;
  if (!client || std::find(client->channels.begin(), client->channels.end(), name) == client->channels.end()) {
    return kErrorFileNotFound;
  }
  return kSuccess;
}

void SessionHost::Impl::OnProcessRecord(ProcessHandle& handle, const Record& record) {
  if (record.kind == RecordKind::kOpen && handle.channel.empty()) {
    const std::string name(record.body.begin(), record.body.end());
    const Win32Error result = OpenResult(handle, name);
    handle.outgoing.Push(Record{RecordKind::kOpenResult, result, 0, 0, {}});
    // A refused open leaves the channel empty, so the process may try again on the same
    // connection.
    if (result == kSuccess) handle.channel = name;
    return;
  }
  if (record.kind != RecordKind::kChunk || handle.channel.empty()) return;
  // Add comes first in the condition so that the collector sees each chunk even while no client is
  // there to receive the message.
  if (handle.collector.Add(record) != ChunkCollector::Step::kComplete || !client || handle.disconnected) return;
  const auto index = std::find(client->channels.begin(), client->channels.end(), handle.channel);
  if (index == client->channels.end()) return;
  // Each handle collects its own message and the chunks are queued in one go, which is what keeps
  // messages from different processes apart. They carry the channel's position in the client's
  // list, so the third name gives 2.
  for (const Record& chunk :
       SplitIntoChunks(handle.collector.message(), static_cast<std::uint32_t>(index - client->channels.begin()))) {
    client->outgoing.Push(chunk);
  }
  handle.collector.message().clear();
}

void SessionHost::Impl::DropClient() {
  client.reset();
  for (ProcessHandle& handle : handles) {
    // Unopened handles have nothing to lose, and those marked earlier were already told. The
    // notice queues behind chunks still waiting, so the process can read those first.
    if (handle.channel.empty() || handle.disconnected) continue;
    handle.disconnected = true;
    handle.outgoing.Push(Record{RecordKind::kDisconnect, 0, 0, 0, {}});
  }
  SetClientConnected(false);
}

void SessionHost::Impl::SetClientConnected(bool connected) {
  {
    std::lock_guard guard(client_mutex);
    client_connected = connected;
  }
  // Notifying after the lock is released lets a woken waiter take the mutex without blocking on
  // this thread.
  client_changed.notify_all();
}

}  // namespace torven::platform::remote_desktop
