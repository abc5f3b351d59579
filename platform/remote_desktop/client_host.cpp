/*
 * Runs virtual-channel add-ins inside this process on behalf of one host object. Create loads the
 * add-ins and starts a writer thread; Connect starts a client thread that raises session events
 * and hands incoming messages to the opened channels. Add-ins call back through the free functions
 * Init, Open, Close and Write, which find the host through a global pointer. Those calls lock
 * host_mutex first and then the host's own mutex, and that order must be kept. Add-in callbacks
 * run with neither lock held, because they may call straight back into the table.
 */
#include "platform/remote_desktop/client_host.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel_addin.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/remote_desktop/client_connection.h"
#include "platform/remote_desktop/host_wire.h"

namespace torven::platform::remote_desktop {
namespace {

// How long the client thread waits for a message before it looks at its
// stop flag again.
constexpr std::uint32_t kReceiveSliceMs = 50;

// The heap address of this object is the init handle the add-in keeps, so it must stay put while
// the list around it grows. A null init_event means that Init has not yet succeeded for the
// add-in.
struct AddIn {
  std::unique_ptr<Module> module;
  PCHANNEL_INIT_EVENT_FN init_event = nullptr;
  std::vector<std::string> channels;
};

// Stays in the list after it is closed, with open set to false, so that queued writes can still
// find open_event to report their outcome.
struct OpenChannel {
  std::string name;
  PCHANNEL_OPEN_EVENT_FN open_event = nullptr;
  bool open = false;
};

// Borrows the add-in's buffer: data is only a pointer, and the add-in must keep the bytes alive
// until the complete or cancelled event returns user_data.
struct PendingWrite {
  std::uint32_t handle = 0;
  void* data = nullptr;
  std::uint32_t length = 0;
  void* user_data = nullptr;
};

}  // namespace

// The mutex guards the open channels, the write queue, the connection and the serving and
// writer_stop flags. The add-in list changes only during Create and destruction, which is why some
// readers go through it without the lock.
struct ClientHost::Impl {
  std::mutex mutex;
  std::vector<std::unique_ptr<AddIn>> addins;  // their addresses are the init handles
  AddIn* registering = nullptr;                // the add-in inside VirtualChannelEntry
  std::vector<OpenChannel> opened;             // an open handle is its index + 1
  std::shared_ptr<ClientConnection> connection;
  // True from Connect until the client thread ends the session; Open and Write refuse while it is
  // false.
  bool serving = false;

  std::deque<PendingWrite> writes;
  std::condition_variable writes_ready;
  bool writer_stop = false;
  std::thread writer;

  // Atomic because the client thread polls it between receives without taking the mutex.
  std::atomic<bool> client_stop{false};
  std::thread client;

  void RegisterAddIns();
  void RaiseInit(ChannelUint event);
  void ServeClient();
  void DeliverMessage(const ClientConnection::Message& message);
  void CancelPendingWrites();
  void WriterThread();
  // The channel of `handle` when it is open; null otherwise. Under `mutex`.
  OpenChannel* FindOpen(std::uint32_t handle);
};

namespace {

// Also held for the whole of each table call, so the destructor cannot clear the pointer while
// such a call is using the host.
std::mutex host_mutex;
ClientHost::Impl* current_host = nullptr;  // guarded by host_mutex

// Carries no hint of its caller, so the add-in is taken from `registering`, which is set only
// while VirtualChannelEntry runs. A call at another time gets CHANNEL_RC_NOT_INITIALIZED.
ChannelUint Init(void** init_handle, CHANNEL_DEF* channels, int channel_count, std::uint32_t version,
                 PCHANNEL_INIT_EVENT_FN init_event) {
  std::lock_guard host_guard(host_mutex);
  ClientHost::Impl* host = current_host;
  if (host == nullptr || init_handle == nullptr) return CHANNEL_RC_BAD_INIT_HANDLE;
  std::lock_guard guard(host->mutex);
  AddIn* addin = host->registering;
  if (addin == nullptr) return CHANNEL_RC_NOT_INITIALIZED;
  *init_handle = addin;
  if (addin->init_event != nullptr) return CHANNEL_RC_ALREADY_INITIALIZED;
  if (init_event == nullptr) return CHANNEL_RC_BAD_PROC;
  if (version < VIRTUAL_CHANNEL_VERSION_WIN2000) return CHANNEL_RC_UNSUPPORTED_VERSION;
  if (channels == nullptr || channel_count <= 0 || channel_count > CHANNEL_MAX_COUNT) {
    return CHANNEL_RC_TOO_MANY_CHANNELS;
  }
  std::vector<std::string> names;
  for (int i = 0; i < channel_count; ++i) {
    // The name may fill its array without a terminator, so the scan is bounded by the array's
    // size.
    const std::string name(channels[i].name, strnlen(channels[i].name, sizeof channels[i].name));
    if (!IsChannelName(name)) return CHANNEL_RC_BAD_CHANNEL;
    names.push_back(name);
  }
  // Reached only when every name has passed, so a refused call leaves both the caller's
  // definitions and the add-in's registration unchanged.
  for (int i = 0; i < channel_count; ++i) channels[i].options |= CHANNEL_OPTION_INITIALIZED;
  addin->channels = std::move(names);
  addin->init_event = init_event;
  return CHANNEL_RC_OK;
}

// Works only during a session and only for names the same add-in registered, compared with case.
// Opening one name twice gives two handles, and each receives the channel's messages.
ChannelUint Open(void* init_handle, std::uint32_t* open_handle, const char* channel_name,
                 PCHANNEL_OPEN_EVENT_FN open_event) {
  std::lock_guard host_guard(host_mutex);
  ClientHost::Impl* host = current_host;
  if (host == nullptr) return CHANNEL_RC_BAD_INIT_HANDLE;
  std::lock_guard guard(host->mutex);
  const auto addin = std::find_if(host->addins.begin(), host->addins.end(),
                                  [&](const std::unique_ptr<AddIn>& entry) { return entry.get() == init_handle; });
  if (addin == host->addins.end()) return CHANNEL_RC_BAD_INIT_HANDLE;
  if (open_handle == nullptr || channel_name == nullptr) return CHANNEL_RC_BAD_CHANNEL;
  if (open_event == nullptr) return CHANNEL_RC_BAD_PROC;
  if (!host->serving) return CHANNEL_RC_NOT_CONNECTED;
  const std::string name(channel_name, strnlen(channel_name, CHANNEL_NAME_LEN + 1));
  const auto& names = (*addin)->channels;
  if (std::find(names.begin(), names.end(), name) == names.end()) return CHANNEL_RC_BAD_CHANNEL;
  // Entries are appended and never erased, so a handle is never reused: open gives 1, and after
  // closing it the next open gives 2. Erasing one would shift the others and break the lookups by
  // handle - 1.
  host->opened.push_back(OpenChannel{name, open_event, true});
  *open_handle = static_cast<std::uint32_t>(host->opened.size());
  return CHANNEL_RC_OK;
}

ChannelUint Close(std::uint32_t open_handle) {
  std::lock_guard host_guard(host_mutex);
  ClientHost::Impl* host = current_host;
  if (host == nullptr) return CHANNEL_RC_BAD_CHANNEL_HANDLE;
  std::lock_guard guard(host->mutex);
  OpenChannel* channel = host->FindOpen(open_handle);
  if (channel == nullptr) return CHANNEL_RC_BAD_CHANNEL_HANDLE;
  channel->open = false;
  host->writes_ready.notify_all();
  return CHANNEL_RC_OK;
}

// Queues the pointer without copying the bytes. CHANNEL_RC_OK therefore means only that an event
// will follow, not that anything was sent.
ChannelUint Write(std::uint32_t open_handle, void* data, std::uint32_t length, void* user_data) {
  std::lock_guard host_guard(host_mutex);
  ClientHost::Impl* host = current_host;
  if (host == nullptr) return CHANNEL_RC_BAD_CHANNEL_HANDLE;
  if (data == nullptr) return CHANNEL_RC_NULL_DATA;
  if (length == 0) return CHANNEL_RC_ZERO_LENGTH;
  std::lock_guard guard(host->mutex);
  if (host->FindOpen(open_handle) == nullptr) return CHANNEL_RC_NOT_OPEN;
  if (!host->serving) return CHANNEL_RC_NOT_CONNECTED;
  host->writes.push_back(PendingWrite{open_handle, data, length, user_data});
  host->writes_ready.notify_all();
  return CHANNEL_RC_OK;
}

// The registered add-ins' module names, in key order.
std::vector<std::string> RegisteredAddInNames() {
  std::vector<std::string> names;
  auto key = registry::Key::Open(registry::Hive::kCurrentUser, kAddInsKeyPath, registry::Access::kRead);
  if (!key) return names;
  char subkey[256];
  for (std::uint32_t index = 0;; ++index) {
    // Set again on each pass, since the call replaces the buffer size with the length of the
    // subkey's name.
    std::uint32_t length = sizeof subkey;
    if (!key->EnumKey(index, subkey, &length).ok()) break;
    auto addin = registry::Key::Open(*key, std::string_view(subkey, length), registry::Access::kRead);
    if (!addin) continue;
    auto name = addin->GetString(std::string_view("Name"));
    if (name && !name->empty()) names.push_back(*name);
  }
  return names;
}

}  // namespace

OpenChannel* ClientHost::Impl::FindOpen(std::uint32_t handle) {
  if (handle == 0 || handle > opened.size() || !opened[handle - 1].open) return nullptr;
  return &opened[handle - 1];
}

// Each add-in joins the list before its entry runs, so Init can fill it in, and is taken out again
// if the entry returns 0 or never registers successfully.
void ClientHost::Impl::RegisterAddIns() {
  for (const std::string& name : RegisteredAddInNames()) {
    auto module = Module::Load(name);
    if (!module) continue;
    const auto entry = reinterpret_cast<PVIRTUALCHANNELENTRY>((*module)->Resolve("VirtualChannelEntry"));
    if (entry == nullptr) continue;
    auto addin = std::make_unique<AddIn>();
    addin->module = std::move(*module);
    {
      std::lock_guard guard(mutex);
      registering = addin.get();
      addins.push_back(std::move(addin));
    }
    // The table lives only for this pass of the loop, so an add-in has to copy the pointers it
    // needs. The mutex is free during the entry call because Init locks it.
    CHANNEL_ENTRY_POINTS table{sizeof(CHANNEL_ENTRY_POINTS), VIRTUAL_CHANNEL_VERSION_WIN2000, Init, Open, Close,
                               Write};
    const int registered = entry(&table);
    std::lock_guard guard(mutex);
    registering = nullptr;
    if (registered == 0 || addins.back()->init_event == nullptr) addins.pop_back();
  }
}

// Runs without the lock so that an add-in can call Open from its CONNECTED event.
void ClientHost::Impl::RaiseInit(ChannelUint event) {
  for (const auto& addin : addins) addin->init_event(addin.get(), event, nullptr, 0);
}

void ClientHost::Impl::DeliverMessage(const ClientConnection::Message& message) {
  // Receivers are copied under the lock and called after it is released; a callback may open
  // another channel, which can move the elements of `opened`.
  std::vector<std::pair<std::uint32_t, PCHANNEL_OPEN_EVENT_FN>> receivers;
  {
    std::lock_guard guard(mutex);
    for (std::size_t i = 0; i < opened.size(); ++i) {
      if (opened[i].open && opened[i].name == message.channel) {
        receivers.emplace_back(static_cast<std::uint32_t>(i + 1), opened[i].open_event);
      }
    }
  }
  const auto total = static_cast<std::uint32_t>(message.bytes.size());
  for (const auto& [handle, open_event] : receivers) {
    std::uint32_t at = 0;
    // The body runs once even for an empty message, giving one piece of length 0 flagged both
    // first and last. A 4000-byte message gives pieces of 1600, 1600 and 800 bytes, flagged first,
    // middle and last, each with total 4000.
    do {
      const std::uint32_t length = std::min<std::uint32_t>(CHANNEL_CHUNK_LENGTH, total - at);
      ChannelUint flags = at == 0 ? CHANNEL_FLAG_FIRST : CHANNEL_FLAG_MIDDLE;
      if (at + length == total) flags |= CHANNEL_FLAG_LAST;
      // The add-in gets a copy: it may not keep or change the client's bytes.
      std::vector<std::uint8_t> piece(message.bytes.begin() + at, message.bytes.begin() + at + length);
      open_event(handle, CHANNEL_EVENT_DATA_RECEIVED, piece.data(), length, total, flags);
      at += length;
    } while (at < total);
  }
}

void ClientHost::Impl::CancelPendingWrites() {
  std::deque<PendingWrite> cancelled;
  std::vector<PCHANNEL_OPEN_EVENT_FN> procs;
  {
    std::lock_guard guard(mutex);
    // Taking the whole queue in one step keeps the writer thread from picking up the same writes,
    // so each gets a single event.
    cancelled.swap(writes);
    for (const PendingWrite& write : cancelled) procs.push_back(opened[write.handle - 1].open_event);
  }
  for (std::size_t i = 0; i < cancelled.size(); ++i) {
    procs[i](cancelled[i].handle, CHANNEL_EVENT_WRITE_CANCELLED, cancelled[i].user_data, 0, 0, 0);
  }
}

void ClientHost::Impl::ServeClient() {
  // Raised before the first receive, so channels opened in this event miss no message.
  RaiseInit(CHANNEL_EVENT_CONNECTED);
  std::shared_ptr<ClientConnection> link;
  {
    std::lock_guard guard(mutex);
    link = connection;
  }
  while (!client_stop) {
    auto message = link->Receive(kReceiveSliceMs);
    // The link is checked only when no message came, so messages that are still waiting after a
    // break are delivered first.
    if (message) {
      DeliverMessage(*message);
    } else if (!link->connected()) {
      break;
    }
  }
  link->Disconnect();
  {
    std::lock_guard guard(mutex);
    // Must precede the cancelling: once this is false under the lock, Write can add nothing that
    // the sweep below would miss.
    serving = false;
    for (OpenChannel& channel : opened) channel.open = false;
  }
  CancelPendingWrites();
  RaiseInit(CHANNEL_EVENT_DISCONNECTED);
}

void ClientHost::Impl::WriterThread() {
  std::unique_lock lock(mutex);
  for (;;) {
    writes_ready.wait(lock, [&] { return writer_stop || !writes.empty(); });
    // A stop request ends the thread only when the queue is empty; writes left at that point are
    // still taken and reported.
    if (writes.empty()) return;
    const PendingWrite write = writes.front();
    writes.pop_front();
    // Everything needed from the channel is copied before unlocking. Afterwards the pointer is
    // only compared with null, as `opened` may have moved. A channel closed since Write gives null
    // here, and its write is reported as cancelled.
    const OpenChannel* channel = FindOpen(write.handle);
    const PCHANNEL_OPEN_EVENT_FN open_event = opened[write.handle - 1].open_event;
    const std::string name = channel != nullptr ? channel->name : std::string();
    const std::shared_ptr<ClientConnection> link = connection;
    lock.unlock();
    // The buffer is read only now, long after Write returned.
    const bool sent = channel != nullptr && link != nullptr &&
                      link->Send(name, {static_cast<const std::uint8_t*>(write.data), write.length}).ok();
    open_event(write.handle, sent ? CHANNEL_EVENT_WRITE_COMPLETE : CHANNEL_EVENT_WRITE_CANCELLED, write.user_data,
               write.length, write.length, CHANNEL_FLAG_ONLY);
    lock.lock();
  }
}

Result<std::unique_ptr<ClientHost>> ClientHost::Create() {
  using Created = Result<std::unique_ptr<ClientHost>>;
  auto impl = std::make_unique<Impl>();
  {
    std::lock_guard guard(host_mutex);
    if (current_host != nullptr) return Created::Error(183);
    // Published before the add-ins load, because their entries call Init, which looks the host up
    // here.
    current_host = impl.get();
  }
  impl->RegisterAddIns();
  impl->writer = std::thread([host = impl.get()] { host->WriterThread(); });
  return std::unique_ptr<ClientHost>(new ClientHost(std::move(impl)));
}

ClientHost::ClientHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters: both threads are joined before TERMINATED is raised, so no other event can
// overlap it or follow it. The global pointer is cleared last, which lets add-ins still use the
// table during these events.
ClientHost::~ClientHost() {
  Disconnect();
  {
    std::lock_guard guard(impl_->mutex);
    impl_->writer_stop = true;
    impl_->writes_ready.notify_all();
  }
  impl_->writer.join();
  impl_->RaiseInit(CHANNEL_EVENT_TERMINATED);
  impl_->addins.clear();
  std::lock_guard guard(host_mutex);
  current_host = nullptr;
}

// A client thread that finished by itself stays joinable and is joined here first, which also
// waits for its DISCONNECTED event.
Status ClientHost::Connect(const std::filesystem::path& socket_path) {
  if (impl_->client.joinable()) {
    if (connected()) return Status(183);
    impl_->client.join();  // the last session ended by itself
  }
  std::vector<std::string> channels;
  for (const auto& addin : impl_->addins) channels.insert(channels.end(), addin->channels.begin(), addin->channels.end());
  if (channels.empty()) return Status(kErrorInvalidParameter);
  auto link = ClientConnection::Connect(socket_path, channels);
  if (!link) return Status(link.error());
  {
    std::lock_guard guard(impl_->mutex);
    impl_->connection = std::move(*link);
    // Set before the thread starts, or Open would fail inside the CONNECTED event.
    impl_->serving = true;
  }
  impl_->client_stop = false;
  impl_->client = std::thread([host = impl_.get()] { host->ServeClient(); });
  return Status();
}

// Tests the thread rather than the session, so it also collects one that ended by itself. It must
// not be called from an event on the client thread, which would then be joining itself.
void ClientHost::Disconnect() {
  if (!impl_->client.joinable()) return;
  impl_->client_stop = true;
  impl_->client.join();
}

bool ClientHost::connected() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->serving;
}

std::size_t ClientHost::addin_count() const { return impl_->addins.size(); }

}  // namespace torven::platform::remote_desktop
