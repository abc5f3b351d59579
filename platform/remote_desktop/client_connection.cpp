/*
 * Runs the client's end of a session over a local socket. Connect performs the opening exchange
 * and hands the socket to Impl; afterwards Send and SendChunk write chunk records, and Receive
 * gathers incoming ones into whole messages. Disconnect and a closed socket both clear the
 * connected flag, on which Receive stops. The senders and Disconnect share one mutex, which
 * Receive does not take.
 */
#include "platform/remote_desktop/client_connection.h"

#include <poll.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/remote_desktop/host_wire.h"
#include "platform/remote_desktop/local_socket.h"

namespace torven::platform::remote_desktop {
namespace {

// How long Connect waits for the host's answers: a host answers at once, so
// this only guards against one that hangs.
constexpr timeval kAnswerLimit{10, 0};

}  // namespace

struct ClientConnection::Impl {
  UniqueFd fd;  // open until the connection goes; a disconnect shuts it down
  std::atomic<bool> connected{true};
  std::vector<std::string> channels;
  std::mutex send_mutex;
  // Used by Receive without a lock, so one thread at a time may receive.
  ChunkCollector collector;

  // A channel travels as its place in the list Connect sent, so the order of channels must not
  // change afterwards.
  std::optional<std::uint32_t> IndexOf(std::string_view channel) const {
    const auto found = std::find(channels.begin(), channels.end(), channel);
    if (found == channels.end()) return std::nullopt;
    return static_cast<std::uint32_t>(found - channels.begin());
  }
};

Result<std::unique_ptr<ClientConnection>> ClientConnection::Connect(const std::filesystem::path& socket_path,
                                                                    const std::vector<std::string>& channels) {
  using Connected = Result<std::unique_ptr<ClientConnection>>;
  if (channels.empty() || channels.size() > kMaxChannels ||
      !std::all_of(channels.begin(), channels.end(), [](const std::string& name) { return IsChannelName(name); })) {
    return Connected::Error(kErrorInvalidParameter);
  }
  auto fd = ConnectTo(socket_path);
  if (!fd) return Connected::Error(fd.error());
  (void)::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerLimit, sizeof kAnswerLimit);
  // The host's greeting, then its answer to our channel list.
  for (const bool greeting : {true, false}) {
    // The channel list goes out only in the second round, once the host's greeting has reported
    // success.
    if (!greeting && !SendRecord(fd->get(), Record{RecordKind::kChannels, 0, 0, 0, EncodeChannelList(channels)}, true)) {
      return Connected::Error(kErrorFileNotFound);
    }
    Record answer;
    if (ReceiveRecord(fd->get(), true, answer) != ReceiveStatus::kRecord || answer.kind != RecordKind::kOpenResult) {
      return Connected::Error(kErrorFileNotFound);
    }
    // An open result carries its status in flags, so a refusal by the host, such as 5 or 183,
    // reaches the caller unchanged.
    if (answer.flags != kSuccess) return Connected::Error(answer.flags);
  }
  auto impl = std::make_unique<Impl>();
  impl->fd = std::move(*fd);
  impl->channels = channels;
  return std::unique_ptr<ClientConnection>(new ClientConnection(std::move(impl)));
}

ClientConnection::ClientConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
ClientConnection::~ClientConnection() = default;

Status ClientConnection::Send(std::string_view channel, std::span<const std::uint8_t> message) {
  const auto index = impl_->IndexOf(channel);
  if (!index || message.size() > kMaxMessageBytes) return Status(kErrorInvalidParameter);
  // Held for the whole message, so neither another thread's chunks nor the disconnect record can
  // fall between these. A 3500-byte message goes out as 1600, 1600 and 300 bytes.
  std::lock_guard guard(impl_->send_mutex);
  for (const Record& chunk : SplitIntoChunks(message, *index)) {
    if (!SendRecord(impl_->fd.get(), chunk, true)) return Status(kErrorFileNotFound);
  }
  return Status();
}

Status ClientConnection::SendChunk(std::string_view channel, std::uint32_t flags, std::uint32_t total_length,
                                   std::span<const std::uint8_t> bytes) {
  const auto index = impl_->IndexOf(channel);
  if (!index || bytes.size() > kChunkBytes) return Status(kErrorInvalidParameter);
  Record chunk{RecordKind::kChunk, flags, total_length, *index, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  std::lock_guard guard(impl_->send_mutex);
  return SendRecord(impl_->fd.get(), chunk, true) ? Status() : Status(kErrorFileNotFound);
}

std::optional<ClientConnection::Message> ClientConnection::Receive(std::uint32_t wait_ms) {
  for (;;) {
    if (!impl_->connected) return std::nullopt;
    pollfd ready{impl_->fd.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait_ms)) <= 0) return std::nullopt;
    Record record;
    const ReceiveStatus status = ReceiveRecord(impl_->fd.get(), false, record);
    if (status == ReceiveStatus::kClosed) {
      impl_->connected = false;
      return std::nullopt;
    }
    // Other records are skipped and polling resumes. The range check must come before the channel
    // number is used as an index below.
    if (status != ReceiveStatus::kRecord || record.kind != RecordKind::kChunk ||
        record.channel >= impl_->channels.size()) {
      continue;
    }
    if (impl_->collector.Add(record) != ChunkCollector::Step::kComplete) continue;
    Message message{impl_->channels[record.channel], std::move(impl_->collector.message())};
    // A moved-from vector has no promised contents, so clear makes it empty for the next message.
    impl_->collector.message().clear();
    return message;
  }
}

// Waits for a message being sent to finish. The socket is shut down but not closed, so a Receive
// polling on another thread wakes while its descriptor stays valid.
void ClientConnection::Disconnect() {
  std::lock_guard guard(impl_->send_mutex);
  // The exchange lets one caller through; a second call, or one made after Receive saw the socket
  // close, does nothing.
  if (!impl_->connected.exchange(false)) return;
  (void)SendRecord(impl_->fd.get(), Record{RecordKind::kDisconnect, 0, 0, 0, {}}, true);
  ::shutdown(impl_->fd.get(), SHUT_RDWR);
}

bool ClientConnection::connected() const { return impl_->connected; }

}  // namespace torven::platform::remote_desktop
